// A still SVG drawing as an image, rendered by the engine from the drawing's
// own markup, for a canvas layer to show in the drawing's place. Gives null
// when the engine cannot render it.
export function rasterOf(svg) {
  const win = svg.ownerDocument.defaultView;
  const url = win.URL.createObjectURL(new win.Blob([new win.XMLSerializer().serializeToString(svg)], { type: 'image/svg+xml' }));
  const image = new win.Image();
  image.src = url;
  return image
    .decode()
    .then(() => image)
    .catch(() => null)
    .finally(() => win.URL.revokeObjectURL(url));
}

// Screenshots of the panel compared with reference images, pixel by pixel,
// decoded and compared in a blank page of the browser itself.

// Where two PNG images (Buffers) differ: their sizes, the share of pixels
// whose largest channel difference exceeds `threshold`, and the mean
// difference over all channels.
export async function imageDifference(browser, a, b, threshold) {
  const page = await browser.newPage();
  try {
    return await page.evaluate(
      async ({ a, b, threshold }) => {
        const pixels = async (base64) => {
          const img = new Image();
          img.src = `data:image/png;base64,${base64}`;
          await img.decode();
          const canvas = document.createElement('canvas');
          canvas.width = img.naturalWidth;
          canvas.height = img.naturalHeight;
          const ctx = canvas.getContext('2d');
          ctx.drawImage(img, 0, 0);
          return { size: [canvas.width, canvas.height], data: ctx.getImageData(0, 0, canvas.width, canvas.height).data };
        };
        const [p, q] = [await pixels(a), await pixels(b)];
        if (p.size.join() !== q.size.join()) return { sizes: [p.size, q.size], over: 1, mean: 255 };
        let over = 0;
        let sum = 0;
        for (let i = 0; i < p.data.length; i += 4) {
          let most = 0;
          for (let c = 0; c < 3; c++) {
            const d = Math.abs(p.data[i + c] - q.data[i + c]);
            sum += d;
            most = Math.max(most, d);
          }
          if (most > threshold) over += 1;
        }
        const count = p.data.length / 4;
        return { sizes: [p.size, q.size], over: over / count, mean: sum / (3 * count) };
      },
      { a: a.toString('base64'), b: b.toString('base64'), threshold },
    );
  } finally {
    await page.close();
  }
}

// The four subset files of the variable Hanken Grotesk; each serves weights
// 400, 500 and 600.
export const FONT_SUBSETS = [
  { subset: 'cyrillic-ext', range: 'U+0460-052F, U+1C80-1C8A, U+20B4, U+2DE0-2DFF, U+A640-A69F, U+FE2E-FE2F' },
  { subset: 'vietnamese', range: 'U+0102-0103, U+0110-0111, U+0128-0129, U+0168-0169, U+01A0-01A1, U+01AF-01B0, U+0300-0301, U+0303-0304, U+0308-0309, U+0323, U+0329, U+1EA0-1EF9, U+20AB' },
  { subset: 'latin-ext', range: 'U+0100-02BA, U+02BD-02C5, U+02C7-02CC, U+02CE-02D7, U+02DD-02FF, U+0304, U+0308, U+0329, U+1D00-1DBF, U+1E00-1E9F, U+1EF2-1EFF, U+2020, U+20A0-20AB, U+20AD-20C4, U+2113, U+2C60-2C7F, U+A720-A7FF' },
  { subset: 'latin', range: 'U+0000-00FF, U+0131, U+0152-0153, U+02BB-02BC, U+02C6, U+02DA, U+02DC, U+0304, U+0308, U+0329, U+2000-206F, U+20AC, U+2122, U+2191, U+2193, U+2212, U+2215, U+FEFF, U+FFFD' },
];

export const FONT_WEIGHTS = [400, 500, 600];

// `urlOf(subset)` gives the reference written into the face's src.
export function fontFaceCss(urlOf) {
  const faces = [];
  for (const weight of FONT_WEIGHTS) {
    for (const { subset, range } of FONT_SUBSETS) {
      faces.push(
        `@font-face{font-family:"Hanken Grotesk";font-style:normal;font-display:swap;font-weight:${weight};src:url("${urlOf(subset)}") format("woff2");unicode-range:${range}}`,
      );
    }
  }
  return faces.join('\n');
}

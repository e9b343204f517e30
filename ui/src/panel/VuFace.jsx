import { h } from 'preact';
import { pure } from './pure.js';
import { CanvasLayer } from './CanvasLayer.jsx';
import { StillDrawing } from './StillDrawing.jsx';
import { turnedAbout, strokePath, circle } from './draw.js';

// One face unit is 256/262 px; the face's view box starts at (0, 1).
const UNIT = 256 / 262;
const PIVOT = [131, 120];
// The needle and the peak marker turn about the pivot between the -20 and
// the +3 marks; at any angle they lie in this box of whole px (face units
// 73.7-187.3 across, 32.7-126 down).
const SWEEP_BOX = [72, 31, 111, 91];
const MINOR_TICKS = [
  [85.4, 65.6, 79.6, 58.7],
  [98.8, 56.7, 94.7, 48.7],
  [107.7, 52.9, 104.8, 44.4],
  [116, 50.6, 114.1, 41.8],
  [126.8, 49.1, 126.2, 40.1],
];
const REFERENCE_TICKS = [
  [148.4, 51.2, 150.6, 42.4],
  [175.7, 64.8, 181.3, 57.8],
];
// The scale's numbers: [text, x, y, size, colour] in face units, centred.
const SCALE_NUMBERS = [
  ...[
    ['-20', 69.9, 51],
    ['-10', 87.9, 38],
    ['-7', 100.4, 32.6],
    ['-5', 112, 29.4],
    ['-3', 127, 27.3],
  ].map(([text, x, y]) => [text, x, y, 11, '#c2c2c2']),
  ['0', 154.3, 30.9, 12.5, '#ED93B1'],
  ['+3', 190.8, 50, 11, '#ED93B1'],
];
const NUMBERS_FONT = { family: 'Hanken Grotesk', weight: 600 };

function Gradient({ id, stops }) {
  return (
    <linearGradient id={id} x1="0" y1="0" x2="0" y2="1">
      {stops.map(([offset, colour]) => <stop key={offset} offset={offset} stop-color={colour} />)}
    </linearGradient>
  );
}

function Ticks({ lines, ...paint }) {
  return lines.map(([x1, y1, x2, y2]) => <line key={`${x1}`} x1={x1} y1={y1} x2={x2} y2={y2} {...paint} />);
}

function Label({ text, x, y, size, fill }) {
  return (
    <text x={x} y={y} font-size={size} fill={fill} font-family={NUMBERS_FONT.family} font-weight={NUMBERS_FONT.weight} text-anchor="middle" dominant-baseline="central">
      {text}
    </text>
  );
}

// Everything under the over zone: gradients, bezel, glass and scale arc.
const FaceBack = pure(({ id }) => {
  const bezel = `vu-${id}-bezel`;
  const glass = `vu-${id}-glass`;
  return [
    <defs key="defs">
      <Gradient id={bezel} stops={[[0, '#3f3f3f'], [0.5, '#2d2d2d'], [1, '#1b1b1b']]} />
      <Gradient id={glass} stops={[[0, '#2f2f2f'], [0.55, '#232323'], [1, '#171717']]} />
    </defs>,
    <rect key="bezel" class="vu-bezel" x="0.5" y="1.5" width="261" height="130" rx="8" fill={`url(#${bezel})`} stroke="#050505" />,
    <rect key="glass" class="vu-glass" x="4" y="5" width="254" height="123" rx="8" fill={`url(#${glass})`} stroke="#050505" stroke-width="0.75" />,
    <path key="arc" class="vu-arc" d="M79.6 58.7 A80 80 0 0 1 181.3 57.8" fill="none" stroke="#5b5b5b" stroke-width="1.4" />,
  ];
});

// Ticks and numbers between the over zone and the peak marker.
const FaceScale = pure(() => [
  <Ticks key="minor" lines={MINOR_TICKS} stroke="#6b6b6b" />,
  <Ticks key="ref" lines={REFERENCE_TICKS} stroke="#D4537E" stroke-width="1.2" />,
  ...SCALE_NUMBERS.map(([text, x, y, size, fill]) => <Label key={text} text={text} x={x} y={y} size={size} fill={fill} />),
]);

// Drawn in face units on a canvas laid at `box` ([left, top, ...] px) on
// the face.
function inFaceUnits(box, paintLayer) {
  return (ctx, props) => {
    ctx.translate(-box[0], -box[1]);
    ctx.scale(UNIT, UNIT);
    ctx.translate(0, -1);
    paintLayer(ctx, props);
  };
}

const FACE_BOX = [0, 0, 256, 128];

// The numbers as the SVG draws them, for the still face's canvas: centred
// on the middle between the font's ascent and descent, as the SVG's
// `central` baseline.
const paintNumbers = inFaceUnits(FACE_BOX, (ctx) => {
  ctx.textAlign = 'center';
  for (const [text, x, y, size, fill] of SCALE_NUMBERS) {
    ctx.font = `${NUMBERS_FONT.weight} ${size}px "${NUMBERS_FONT.family}"`;
    ctx.fillStyle = fill;
    const { fontBoundingBoxAscent: ascent, fontBoundingBoxDescent: descent } = ctx.measureText(text);
    ctx.fillText(text, x, y + (ascent - descent) / 2);
  }
});
const NUMBERS = { ...NUMBERS_FONT, glyphs: SCALE_NUMBERS.map(([text]) => text).join(''), paint: paintNumbers };

// The peak marker, then the needle with its halo, each turned about the
// pivot.
const paintNeedles = inFaceUnits(SWEEP_BOX, (ctx, { needleAngle, peakAngle, peakOpacity }) => {
  ctx.lineCap = 'round';
  ctx.save();
  turnedAbout(ctx, PIVOT, Number(peakAngle));
  ctx.globalAlpha = peakOpacity;
  strokePath(ctx, [[131, 40.5], [131, 49]], '#F4C0D1', 2.4);
  ctx.restore();
  turnedAbout(ctx, PIVOT, Number(needleAngle));
  strokePath(ctx, [PIVOT, [131, 36]], 'rgba(235,235,235,0.22)', 5);
  strokePath(ctx, [PIVOT, [131, 36]], '#ebebeb', 2);
});

// The pivot's disc over the needle.
const paintPivot = inFaceUnits(SWEEP_BOX, (ctx) => circle(ctx, PIVOT[0], PIVOT[1], 4.5, '#3d3d3d', '#161616'));

// A point in face units turned about the pivot, in the canvas's px.
function placed([x, y], degrees) {
  const a = (degrees * Math.PI) / 180;
  const [dx, dy] = [x - PIVOT[0], y - PIVOT[1]];
  const [fx, fy] = [PIVOT[0] + dx * Math.cos(a) - dy * Math.sin(a), PIVOT[1] + dx * Math.sin(a) + dy * Math.cos(a)];
  return [fx * UNIT - SWEEP_BOX[0], (fy - 1) * UNIT - SWEEP_BOX[1]];
}

// What paintNeedles covers: the needle from the pivot to its tip, with its
// halo, round ends and the pivot's disc (5 face units about the line), and
// the peak marker (2 units about its line).
function needlesExtent({ needleAngle, peakAngle }) {
  const ends = [
    ...[PIVOT, [131, 36]].map((p) => [placed(p, Number(needleAngle)), 5 * UNIT]),
    ...[[131, 40.5], [131, 49]].map((p) => [placed(p, Number(peakAngle)), 2 * UNIT]),
  ];
  return [
    Math.min(...ends.map(([[x], pad]) => x - pad)),
    Math.min(...ends.map(([[, y], pad]) => y - pad)),
    Math.max(...ends.map(([[x], pad]) => x + pad)),
    Math.max(...ends.map(([[, y], pad]) => y + pad)),
  ];
}

// The still face: everything but the peak marker and the needle. The over
// zone changes only when the needle crosses 0 VU: it is painted by the SVG
// even once the rest is shown from its image.
const StillFace = pure(({ id, overOpacity, keep, copied }) => (
  <svg ref={keep} class={copied ? 'vu-svg still-copied' : 'vu-svg'} width="256" height="128" viewBox="0 1 262 131">
    <FaceBack id={id} />
    <path class="vu-over still-kept" d="M150.6 42.4 A80 80 0 0 1 181.3 57.8" fill="none" stroke="#D4537E" stroke-width="3.2" opacity={overOpacity} />
    <FaceScale />
  </svg>
));

// One analogue VU face, from the meter's descriptor (tag, angles, opacities);
// `id` keeps this face's gradients apart from any other face's.
export const VuFace = pure(({ id, tag, needleAngle, peakAngle, peakOpacity, overOpacity }) => (
  <div class="vu-face" data-meter={id}>
    <StillDrawing cls="vu-still" box={FACE_BOX} drawing={StillFace} texts={NUMBERS} id={id} overOpacity={overOpacity} />
    <CanvasLayer cls="vu-needles" box={SWEEP_BOX} paint={paintNeedles} over={paintPivot} extent={needlesExtent} needleAngle={needleAngle} peakAngle={peakAngle} peakOpacity={peakOpacity} />
    <div class="vu-tag">{tag}</div>
  </div>
));

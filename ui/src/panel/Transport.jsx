import { h } from 'preact';
import { pure } from './pure.js';
import { CanvasLayer } from './CanvasLayer.jsx';
import { turnedAbout, strokePath, circle, circles, roundedRect } from './draw.js';
import { transportReadout } from '../logic/notes.js';
import { StillDrawing } from './StillDrawing.jsx';

const TAPE_POINTS = [[143, 143], [165, 172], [297, 172], [287, 118]];

// The two reels differ only in size: the supply reel carries the full pack.
// Hub, holes, spoke and spindle turn together about the centre.
const REELS = {
  supply: { cx: 102, cy: 98, flange: 72, flangeRing: 67, pack: 60, packRings: [[55, '#1e1e1e'], [46, '#1c1c1c']], hub: 35, holeR: 7, holes: [[102, 77], [84, 108.5], [120, 108.5]], spokeTo: 66, spindle: 6.5 },
  takeup: { cx: 258, cy: 94, flange: 55, flangeRing: 51, pack: 31, packRings: [[28, '#1e1e1e']], hub: 23, holeR: 4.5, holes: [[258, 80], [246, 101], [270, 101]], spokeTo: 73, spindle: 5.5 },
};

// The parts that stand still: flange and pack.
const ReelBack = pure(({ g }) => [
  <circle key="flange" cx={g.cx} cy={g.cy} r={g.flange} fill="#212121" stroke="#0d0d0d" stroke-width="1.5" />,
  <circle key="ring" cx={g.cx} cy={g.cy} r={g.flangeRing} fill="none" stroke="#2f2f2f" />,
  <circle key="pack" cx={g.cx} cy={g.cy} r={g.pack} fill="#151515" />,
  ...g.packRings.map(([r, colour]) => <circle key={r} cx={g.cx} cy={g.cy} r={r} fill="none" stroke={colour} />),
]);

// The moving parts are drawn in one canvas over the still reels, from the
// supply hub's top left to the take-up roller's right and the heads' foot:
// [left, top, width, height] px.
const MOVING_BOX = [66, 62, 240, 118];
const DRAWING_BOX = [0, 0, 352, 224];

// The hub's holes and spoke, turned together about the reel's centre.
function paintHub(ctx, g, degrees) {
  ctx.save();
  turnedAbout(ctx, [g.cx, g.cy], degrees);
  circles(ctx, g.holes, g.holeR, '#141414', '#0a0a0a');
  strokePath(ctx, [[g.cx, g.cy], [g.cx, g.spokeTo]], '#4a4a4a', 2);
  ctx.restore();
}

// Drawn in the transport drawing's own units (1 px), as the three layers
// below.
function inDrawingUnits(paintLayer) {
  return (ctx, props) => {
    ctx.translate(-MOVING_BOX[0], -MOVING_BOX[1]);
    paintLayer(ctx, props);
  };
}

// Beneath what moves: the hubs and the tape.
const paintUnderMovingParts = inDrawingUnits((ctx) => {
  Object.values(REELS).forEach((g) => circle(ctx, g.cx, g.cy, g.hub, '#262626', '#101010'));
  strokePath(ctx, TAPE_POINTS, '#121212', 3);
});

// What moves: the hubs' holes and spokes and the tape's dashes.
const paintMovingParts = inDrawingUnits((ctx, { supplyAngle, takeupAngle, dashOffset }) => {
  paintHub(ctx, REELS.supply, Number(supplyAngle));
  paintHub(ctx, REELS.takeup, Number(takeupAngle));
  ctx.globalAlpha = 0.8;
  ctx.setLineDash([5, 24]);
  ctx.lineDashOffset = Number(dashOffset);
  strokePath(ctx, TAPE_POINTS, '#ED93B1', 1.3);
});

// Above it: the spindles, the guide rollers and the heads.
const paintOverMovingParts = inDrawingUnits((ctx) => {
  Object.values(REELS).forEach((g) => circle(ctx, g.cx, g.cy, g.spindle, '#333333', '#111111'));
  [165, 297].forEach((x) => {
    circle(ctx, x, 172, 6, '#242424', '#0d0d0d');
    circle(ctx, x, 172, 2.2, '#141414');
  });
  [192, 222, 252].forEach((x) => roundedRect(ctx, [x, 163, 16, 15], 2, '#2a2a2a', '#101010'));
  ctx.fillStyle = '#D4537E';
  [198.8, 228.8, 258.8].forEach((x) => ctx.fillRect(x, 163, 2.4, 6));
});

// The reels' flanges and packs, and the head block, which the moving parts
// do not cross.
const TransportBack = pure(({ keep, copied }) => (
  <svg ref={keep} class={copied ? 'transport-svg still-copied' : 'transport-svg'} width="352" height="224" viewBox="0 0 352 224">
    <ReelBack g={REELS.supply} />
    <ReelBack g={REELS.takeup} />
    <rect x="184" y="178" width="94" height="24" rx="4" fill="#1c1c1c" stroke="#0d0d0d" />
  </svg>
));

// The still drawing, shown from its image once the engine has rendered it,
// and over it the moving parts' canvas.
const TransportDrawing = pure(({ supplyAngle, takeupAngle, dashOffset }) => (
  <div class="transport-drawing">
    <StillDrawing cls="transport-still" box={DRAWING_BOX} drawing={TransportBack} />
    <CanvasLayer cls="transport-moving" box={MOVING_BOX} under={paintUnderMovingParts} paint={paintMovingParts} over={paintOverMovingParts} supplyAngle={supplyAngle} takeupAngle={takeupAngle} dashOffset={dashOffset} />
  </div>
));

// Angles and offset come as the texts to draw (one decimal), so a tick that
// changes none of them draws nothing.
export const Transport = pure(({ supplyAngle, takeupAngle, dashOffset, speed, format }) => (
  <div class="transport" data-tip="transport">
    <TransportDrawing supplyAngle={supplyAngle} takeupAngle={takeupAngle} dashOffset={dashOffset} />
    <div class="transport-readout">{transportReadout(speed, format)}</div>
  </div>
));

import { h } from 'preact';
import { pure } from './pure.js';
import { Layer, Stage, rotation } from './Layer.jsx';
import { transportReadout } from '../logic/notes.js';

const TAPE_PATH = '143,143 165,172 297,172 287,118';

// The two reels differ only in size: the supply reel carries the full pack.
// Hub, holes and spoke turn together about the centre; `hubBox` holds the
// hub and the spindle (which, being round and centred, can turn with it).
const REELS = {
  supply: { cx: 102, cy: 98, flange: 72, flangeRing: 67, pack: 60, packRings: [[55, '#1e1e1e'], [46, '#1c1c1c']], hub: 35, holeR: 7, holes: [[102, 77], [84, 108.5], [120, 108.5]], spokeTo: 66, spindle: 6.5, hubBox: [66, 62, 72, 72] },
  takeup: { cx: 258, cy: 94, flange: 55, flangeRing: 51, pack: 31, packRings: [[28, '#1e1e1e']], hub: 23, holeR: 4.5, holes: [[258, 80], [246, 101], [270, 101]], spokeTo: 73, spindle: 5.5, hubBox: [234, 70, 48, 48] },
};

// Tape, guide rollers and head block; the moving dashes run under the
// rollers and heads, so all of it is one layer.
const TAPE_BOX = [140, 115, 165, 89];

// The parts that stand still: flange and pack.
const ReelBack = pure(({ g }) => [
  <circle key="flange" cx={g.cx} cy={g.cy} r={g.flange} fill="#212121" stroke="#0d0d0d" stroke-width="1.5" />,
  <circle key="ring" cx={g.cx} cy={g.cy} r={g.flangeRing} fill="none" stroke="#2f2f2f" />,
  <circle key="pack" cx={g.cx} cy={g.cy} r={g.pack} fill="#151515" />,
  ...g.packRings.map(([r, colour]) => <circle key={r} cx={g.cx} cy={g.cy} r={r} fill="none" stroke={colour} />),
]);

const HubParts = pure(({ g }) => [
  <circle key="hub" cx={g.cx} cy={g.cy} r={g.hub} fill="#262626" stroke="#101010" />,
  ...g.holes.map(([x, y]) => <circle key={`${x},${y}`} cx={x} cy={y} r={g.holeR} fill="#141414" stroke="#0a0a0a" />),
  <line key="spoke" x1={g.cx} y1={g.cy} x2={g.cx} y2={g.spokeTo} stroke="#4a4a4a" stroke-width="2" />,
  <circle key="spindle" cx={g.cx} cy={g.cy} r={g.spindle} fill="#333333" stroke="#111111" />,
]);

// The hub is round, so the still box it turns in clips nothing of it.
function Hub({ name, angle }) {
  const g = REELS[name];
  return (
    <Stage cls={`hub-stage hub-stage-${name}`} box={g.hubBox}>
      <Layer cls={`hub hub-${name}`} id={`ft-hub-${name}`} box={g.hubBox} start={g.hubBox} origin={[g.cx, g.cy]} transform={rotation(angle)}>
        <HubParts g={g} />
      </Layer>
    </Stage>
  );
}

const Rollers = pure(() => [
  ...[165, 297].map((x) => (
    <g key={x}>
      <circle cx={x} cy="172" r="6" fill="#242424" stroke="#0d0d0d" />
      <circle cx={x} cy="172" r="2.2" fill="#141414" />
    </g>
  )),
  <rect key="block" x="184" y="178" width="94" height="24" rx="4" fill="#1c1c1c" stroke="#0d0d0d" />,
  ...[192, 222, 252].map((x) => <rect key={`h${x}`} x={x} y="163" width="16" height="15" rx="2" fill="#2a2a2a" stroke="#101010" />),
  ...[198.8, 228.8, 258.8].map((x) => <rect key={`g${x}`} x={x} y="163" width="2.4" height="6" fill="#D4537E" />),
]);

// The tape with its moving dashes, then guide rollers and the head block.
function TapeAndHeads({ dashOffset }) {
  return (
    <Layer cls="tape" box={TAPE_BOX}>
      <polyline points={TAPE_PATH} fill="none" stroke="#121212" stroke-width="3" />
      <polyline id="ft-tape-dashes" points={TAPE_PATH} fill="none" stroke="#ED93B1" stroke-width="1.3" stroke-dasharray="5 24" stroke-dashoffset={dashOffset} opacity="0.8" />
      <Rollers />
    </Layer>
  );
}

const TransportBack = pure(() => (
  <svg class="transport-svg" width="352" height="224" viewBox="0 0 352 224">
    <ReelBack g={REELS.supply} />
    <ReelBack g={REELS.takeup} />
  </svg>
));

// Angles and offset come as the texts to draw (one decimal), so a tick that
// changes none of them renders nothing.
export const Transport = pure(({ supplyAngle, takeupAngle, dashOffset, speed, format }) => (
  <div class="transport" data-tip="transport">
    <div class="transport-drawing">
      <TransportBack />
      <Hub name="supply" angle={supplyAngle} />
      <Hub name="takeup" angle={takeupAngle} />
      <TapeAndHeads dashOffset={dashOffset} />
    </div>
    <div class="transport-readout">{transportReadout(speed, format)}</div>
  </div>
));

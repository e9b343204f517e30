import { h } from 'preact';
import { transportReadout } from '../logic/notes.js';

const TAPE_PATH = '143,143 165,172 297,172 287,118';

function rotate(angle, cx, cy) {
  return `rotate(${angle.toFixed(1)} ${cx} ${cy})`;
}

function Holes({ r, points }) {
  return points.map(([x, y]) => <circle key={`${x},${y}`} cx={x} cy={y} r={r} fill="#141414" stroke="#0a0a0a" />);
}

function SupplyReel({ angle }) {
  return (
    <g class="reel-supply">
      <circle cx="102" cy="98" r="72" fill="#212121" stroke="#0d0d0d" stroke-width="1.5" />
      <circle cx="102" cy="98" r="67" fill="none" stroke="#2f2f2f" />
      <circle cx="102" cy="98" r="60" fill="#151515" />
      <circle cx="102" cy="98" r="55" fill="none" stroke="#1e1e1e" />
      <circle cx="102" cy="98" r="46" fill="none" stroke="#1c1c1c" />
      <g class="hub" id="ft-hub-supply" transform={rotate(angle, 102, 98)}>
        <circle cx="102" cy="98" r="35" fill="#262626" stroke="#101010" />
        <Holes r="7" points={[[102, 77], [84, 108.5], [120, 108.5]]} />
        <line x1="102" y1="98" x2="102" y2="66" stroke="#4a4a4a" stroke-width="2" />
      </g>
      <circle cx="102" cy="98" r="6.5" fill="#333333" stroke="#111111" />
    </g>
  );
}

function TakeupReel({ angle }) {
  return (
    <g class="reel-takeup">
      <circle cx="258" cy="94" r="55" fill="#212121" stroke="#0d0d0d" stroke-width="1.5" />
      <circle cx="258" cy="94" r="51" fill="none" stroke="#2f2f2f" />
      <circle cx="258" cy="94" r="31" fill="#151515" />
      <circle cx="258" cy="94" r="28" fill="none" stroke="#1e1e1e" />
      <g class="hub" id="ft-hub-takeup" transform={rotate(angle, 258, 94)}>
        <circle cx="258" cy="94" r="23" fill="#262626" stroke="#101010" />
        <Holes r="4.5" points={[[258, 80], [246, 101], [270, 101]]} />
        <line x1="258" y1="94" x2="258" y2="73" stroke="#4a4a4a" stroke-width="2" />
      </g>
      <circle cx="258" cy="94" r="5.5" fill="#333333" stroke="#111111" />
    </g>
  );
}

function TapeAndHeads({ dashOffset }) {
  return (
    <g class="tape">
      <polyline points={TAPE_PATH} fill="none" stroke="#121212" stroke-width="3" />
      <polyline id="ft-tape-dashes" points={TAPE_PATH} fill="none" stroke="#ED93B1" stroke-width="1.3" stroke-dasharray="5 24" stroke-dashoffset={dashOffset.toFixed(1)} opacity="0.8" />
      {[165, 297].map((x) => (
        <g key={x}>
          <circle cx={x} cy="172" r="6" fill="#242424" stroke="#0d0d0d" />
          <circle cx={x} cy="172" r="2.2" fill="#141414" />
        </g>
      ))}
      <rect x="184" y="178" width="94" height="24" rx="4" fill="#1c1c1c" stroke="#0d0d0d" />
      {[192, 222, 252].map((x) => <rect key={x} x={x} y="163" width="16" height="15" rx="2" fill="#2a2a2a" stroke="#101010" />)}
      {[198.8, 228.8, 258.8].map((x) => <rect key={x} x={x} y="163" width="2.4" height="6" fill="#D4537E" />)}
    </g>
  );
}

export function Transport({ ctl }) {
  const { transport, state } = ctl.app;
  return (
    <div class="transport" data-tip="transport">
      <svg class="transport-svg" width="352" height="224" viewBox="0 0 352 224">
        <SupplyReel angle={transport.supplyAngle} />
        <TakeupReel angle={transport.takeupAngle} />
        <TapeAndHeads dashOffset={transport.dashOffset} />
      </svg>
      <div class="transport-readout">{transportReadout(state.speed, state.format)}</div>
    </div>
  );
}

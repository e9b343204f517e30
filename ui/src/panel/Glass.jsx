import { h } from 'preact';
import { pure } from './pure.js';
import { CanvasLayer } from './CanvasLayer.jsx';
import { fillPath, strokePath } from './draw.js';
import { Live } from './Live.jsx';
import { xOfHz } from '../logic/response.js';
import { SPLBL, FMTLBL } from '../logic/tables.js';

const GRID = [
  [20, '20'],
  [100, '100'],
  [1000, '1k'],
  [5000, '5k'],
  [10000, '10k'],
  [20000, '20k'],
].map(([f, label]) => ({ x: xOfHz(f).toFixed(1), label }));

const TEXT = { 'font-family': 'Hanken Grotesk', 'font-weight': '600' };

const ResponseGrid = pure(() => [
  ...GRID.map(({ x }) => <line key={`l${x}`} class="rp-grid" x1={x} y1="8" x2={x} y2="112" stroke="#242424" />),
  ...GRID.map(({ x, label }) => (
    <text key={`t${x}`} class="rp-grid-label" x={x} y="130" text-anchor="middle" font-size="9" fill="#5a5a5a" {...TEXT}>
      {label}
    </text>
  )),
  <line key="ref" class="rp-ref" x1="16" y1="52" x2="416" y2="52" stroke-dasharray="4 5" stroke="#ED93B1" stroke-width="1.2" opacity="0.32" />,
  <text key="ref-label" class="rp-ref-label" x="370" y="46" font-size="8.5" letter-spacing="1.5" fill="#ED93B1" opacity="0.5" {...TEXT}>
    PINK REF
  </text>,
]);

// Redrawn only when the curve moved; a settled curve keeps its elements.
const Curve = pure(({ path, bumpX, bumpY, hfX, hfY }) => [
  <path key="halo" class="rp-halo" d={path} fill="none" stroke="rgba(212,83,126,0.22)" stroke-width="6" stroke-linecap="round" />,
  <path key="trace" class="rp-trace" d={path} fill="none" stroke="#D4537E" stroke-width="2" stroke-linecap="round" />,
  <circle key="bump-glow" class="rp-bump-glow" cx={bumpX} cy={bumpY} r="5" fill="rgba(244,192,209,0.25)" />,
  <circle key="bump" class="rp-bump" cx={bumpX} cy={bumpY} r="2.4" fill="#F4C0D1" />,
  <circle key="hf" class="rp-hf" cx={hfX} cy={hfY} r="2.4" fill="#F4C0D1" />,
]);

const Probe = pure(({ x, y, opacity }) => [
  <line key="line" class="rp-probe-line" x1={x} y1="8" x2={x} y2="112" stroke="#6b6b6b" opacity={opacity} />,
  <circle key="dot" class="rp-probe-dot" cx={x} cy={y} r="2.6" fill="#ED93B1" opacity={opacity} />,
]);

function probeLabelStyle(probe) {
  const edge = probe.side === 'right' ? { left: `${probe.labelX}px` } : { right: `${432 - probe.labelX}px` };
  return { ...edge, top: `${probe.labelTop}px` };
}

// Takes the response view's parts one by one: a settled curve without ghost
// or probe then renders nothing again.
const ResponsePlot = pure(({ ctl, path, markers, ghost, probe }) => (
  <div class="pane-plot plot-response" onMouseMove={(e) => ctl.trackProbe(e.clientX - e.currentTarget.getBoundingClientRect().left)} onMouseLeave={ctl.clearProbe}>
    <svg class="rp-svg" width="432" height="138" viewBox="0 0 432 138">
      <ResponseGrid />
      {ghost && ghost.path ? <path class="rp-ghost" d={ghost.path} fill="none" stroke-dasharray="3 4" stroke="#ED93B1" stroke-width="1.3" opacity={ghost.opacity} /> : null}
      {markers ? <Curve path={path} bumpX={markers.bump.x} bumpY={markers.bump.y} hfX={markers.hf.x} hfY={markers.hf.y} /> : null}
      <Probe x={probe ? probe.x.toFixed(1) : '0'} y={probe ? probe.y.toFixed(1) : '0'} opacity={probe ? 1 : 0} />
    </svg>
    {ghost ? <div class="rp-ghost-label" style={{ opacity: ghost.opacity }}>{ghost.label}</div> : null}
    {probe ? <div class="rp-readout" style={probeLabelStyle(probe)}>{probe.text}</div> : null}
  </div>
));

const LADDER_ROWS = [
  ['knee', 'SATURATION KNEE'],
  ['ref', '0 VU REFERENCE'],
  ['floor', 'NOISE FLOOR'],
];

// The programme marker and its line at the programme level, drawn in a
// canvas over the ladder that holds them at any level (y 10 to 100):
// [left, top, width, height] in the plot's px.
const PROGRAMME_BOX = [29, 4, 171, 102];

function paintProgramme(ctx, { programmeY }) {
  const y = Number(programmeY);
  ctx.translate(-PROGRAMME_BOX[0], -PROGRAMME_BOX[1]);
  fillPath(ctx, [[190, y], [199, y - 5], [199, y + 5]], '#F4C0D1');
  strokePath(ctx, [[30, y], [190, y]], 'rgba(244,192,209,0.35)', 1);
}

// What paintProgramme covers: the marker's triangle (5 px above and below
// the level) and its line, across the canvas.
function programmeExtent({ programmeY }) {
  const y = Number(programmeY) - PROGRAMME_BOX[1];
  return [0, y - 6, PROGRAMME_BOX[2], y + 6];
}

// The ladder's lines change only with the settings.
const Ladder = pure(({ kneeY, refY, floorY, windowHeight }) => (
  <svg class="mg-svg" width="399" height="106" viewBox="0 0 399 106">
    <rect class="mg-window" x="30" y={kneeY} width="160" height={windowHeight} fill="rgba(212,83,126,0.07)" />
    <line class="mg-floor" x1="30" y1={floorY} x2="190" y2={floorY} stroke-dasharray="4 5" stroke="#6b6b6b" stroke-width="1.2" />
    <line class="mg-ref" x1="30" y1={refY} x2="190" y2={refY} stroke="#979797" stroke-width="1.2" />
    <line class="mg-knee-halo" x1="30" y1={kneeY} x2="190" y2={kneeY} stroke="rgba(212,83,126,0.25)" stroke-width="6" />
    <line class="mg-knee" x1="30" y1={kneeY} x2="190" y2={kneeY} stroke="#D4537E" stroke-width="2" />
  </svg>
));

const LadderRow = pure(({ row, name, top, tick, value }) => (
  <div class={`mg-row mg-row-${row}`} style={{ top: `${top}px` }}>
    <span class="mg-tick">{tick}</span>
    <span class="mg-name">{name}</span>
    <span class="mg-value">{value}</span>
  </div>
));

function MarginPlot({ m }) {
  return (
    <div class="pane-plot plot-margin">
      {m ? <Ladder kneeY={m.kneeY} refY={m.refY} floorY={m.floorY} windowHeight={m.windowHeight} /> : null}
      {m ? <CanvasLayer cls="mg-programme" box={PROGRAMME_BOX} paint={paintProgramme} extent={programmeExtent} programmeY={m.programmeY} /> : null}
      {m ? LADDER_ROWS.map(([row, name]) => <LadderRow key={row} row={row} name={name} {...m.rows[row]} />) : null}
    </div>
  );
}

// Status texts under the ladder; none when the ladder has no values.
const MarginStatus = pure(({ margin, state, sn, headroom }) => (
  <div class="mg-status">
    {margin ? (
      <div class="mg-status-left">
        <span class="mg-word-programme">PROGRAMME</span>
        <span class="mg-margin">{margin}</span>
        <span class={`mg-state mg-state-${state.toLowerCase()}`}>· {state}</span>
      </div>
    ) : null}
    {margin ? (
      <div class="mg-status-right">
        <span class="mg-item"><span class="mg-word">S/N</span> <span class="mg-num">{sn}</span></span>
        <span class="mg-item"><span class="mg-word">HEADROOM</span> <span class="mg-num">{headroom}</span></span>
      </div>
    ) : null}
  </div>
));

function Pane({ kind, tip, title, context, children }) {
  return (
    <div class={`pane pane-${kind}`} data-tip={tip}>
      <div class="pane-head">
        <span class="pane-title">{title}</span>
        <span class="pane-ctx">{context}</span>
      </div>
      {children}
    </div>
  );
}

// The glass's bezel and its pane, each a rounded box filled top to bottom
// with its gradient and edged inside with a 1 px dark ring: [box, radius,
// gradient stops] in the glass's px.
const GLASS_BOX = [0, 0, 896, 184];
const GLASS_LAYERS = [
  [GLASS_BOX, 8, [[0, '#3f3f3f'], [0.5, '#2d2d2d'], [1, '#1b1b1b']]],
  [[4, 4, 888, 176], 8, [[0, '#1e1e1e'], [0.06, '#161616'], [1, '#0a0a0a']]],
];

function paintGlass(ctx) {
  for (const [[x, y, w, hgt], r, stops] of GLASS_LAYERS) {
    const gradient = ctx.createLinearGradient(0, y, 0, y + hgt);
    stops.forEach(([offset, colour]) => gradient.addColorStop(offset, colour));
    ctx.beginPath();
    ctx.roundRect(x, y, w, hgt, r);
    ctx.fillStyle = gradient;
    ctx.fill();
    // The box's own outline with one 1 px further in: the ring between them.
    ctx.roundRect(x + 1, y + 1, w - 2, hgt - 2, r - 1);
    ctx.fillStyle = '#050505';
    ctx.fill('evenodd');
  }
}

export function Glass({ ctl }) {
  const { state } = ctl.app;
  return (
    <div class="glass">
      <CanvasLayer cls="glass-backdrop" box={GLASS_BOX} paint={paintGlass} />
      <div class="glass-inner">
        <Pane kind="response" tip="glass.response" title="RESPONSE — VS PINK" context={`${FMTLBL[state.format] ?? state.format} · ${SPLBL[state.speed] ?? state.speed} IPS`}>
          <Live ctl={ctl} part="response" draw={(response) => <ResponsePlot ctl={ctl} {...response} />} />
        </Pane>
        <div class="glass-divider" />
        <Pane kind="margin" tip="glass.margin" title="MARGIN — VS KNEE" context={`${state.flux} nWb/m`}>
          <Live ctl={ctl} part="margin" draw={(m) => [<MarginPlot key="plot" m={m} />, <MarginStatus key="status" {...(m ? m.status : {})} />]} />
        </Pane>
      </div>
    </div>
  );
}

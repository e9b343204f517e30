import { h } from 'preact';
import { pure } from './pure.js';
import { KNOBS, ringColours, knobReadout, segmentAngle } from '../logic/knob.js';
import { BIND_OF_KEY } from '../logic/state.js';

export const KnobGradients = pure(() => {
  return (
    <svg class="ft-defs" width="0" height="0" aria-hidden="true">
      <defs>
        <radialGradient id="kg-disc" cx="0.5" cy="0.36" r="0.75">
          <stop offset="0" stop-color="#3f3f3f" />
          <stop offset="0.55" stop-color="#363636" />
          <stop offset="1" stop-color="#282828" />
        </radialGradient>
        <linearGradient id="kg-well" x1="0" y1="0" x2="0" y2="1">
          <stop offset="0" stop-color="#060606" />
          <stop offset="0.5" stop-color="#0B0B0B" />
          <stop offset="1" stop-color="#1A1A1A" />
        </linearGradient>
        <linearGradient id="kg-bevel" x1="0.18" y1="0" x2="0.82" y2="1">
          <stop offset="0" stop-color="#5a5a5a" />
          <stop offset="0.42" stop-color="#393939" />
          <stop offset="0.72" stop-color="#131313" />
          <stop offset="1" stop-color="#282828" />
        </linearGradient>
        <linearGradient id="kg-cap" x1="0" y1="0" x2="0" y2="1">
          <stop offset="0" stop-color="#2e2e2e" />
          <stop offset="1" stop-color="#252525" />
        </linearGradient>
        <linearGradient id="kg-fillet" x1="0.2" y1="0" x2="0.8" y2="1">
          <stop offset="0" stop-color="#757575" />
          <stop offset="0.35" stop-color="#494949" />
          <stop offset="0.7" stop-color="#202020" />
          <stop offset="1" stop-color="#3b3b3b" />
        </linearGradient>
      </defs>
    </svg>
  );
});

function LargeOnlyLayers() {
  return [
    <circle key="s1" cx="60" cy="62.6" r="41" fill="#000" opacity="0.42" />,
    <circle key="s2" cx="60" cy="61.4" r="39.6" fill="#000" opacity="0.6" />,
  ];
}

function Ring({ colours }) {
  return colours.map((fill, k) => (
    <rect key={k} class="seg" x="58.7" y="8" width="2.6" height="10" rx="1.3" fill={fill} transform={`rotate(${segmentAngle(k)} 60 60)`} />
  ));
}

function KnobBody({ large, colours }) {
  return [
    <circle key="disc" cx="60" cy="60" r="52" fill="url(#kg-disc)" />,
    <circle key="well" cx="60" cy="60" r="42" fill="url(#kg-well)" />,
    large ? <LargeOnlyLayers key="shadows" /> : null,
    <circle key="bevel" cx="60" cy="60" r="37.5" fill="none" stroke="url(#kg-bevel)" stroke-width="3" />,
    <circle key="cap" cx="60" cy="60" r="36" fill="url(#kg-cap)" />,
    large ? <circle key="fillet" cx="60" cy="60" r="35.25" fill="none" stroke="url(#kg-fillet)" stroke-width="1.5" /> : null,
    large ? <circle key="outline" cx="60" cy="60" r="36" fill="none" stroke="#0D0D0D" stroke-opacity="0.55" stroke-width="0.75" /> : null,
    <circle key="rim" cx="60" cy="60" r="52" fill="none" stroke="#000" stroke-opacity="0.7" stroke-width="2" />,
    <Ring key="ring" colours={colours} />,
  ];
}

// `value` is the knob's entry in the control state.
export const Knob = pure(({ name, ctl, value: stored }) => {
  const knob = KNOBS[name];
  const value = Number(stored);
  const large = knob.size > 100;
  const readout = knobReadout(name, value);
  const readoutStyle = { fontSize: `${readout.size}px`, letterSpacing: readout.letterSpacing ? `${readout.letterSpacing}px` : undefined };
  return (
    <div class={large ? 'knob knob-large' : 'knob knob-small'} data-knob={name} data-tip={large ? BIND_OF_KEY[name] : undefined}>
      <svg
        class="knob-svg"
        viewBox="0 0 120 120"
        width={knob.size}
        height={knob.size}
        onMouseDown={(e) => ctl.beginKnobDrag(name, e)}
        onDblClick={() => ctl.resetKnob(name)}
      >
        <KnobBody large={large} colours={ringColours(knob, value)} />
      </svg>
      <div class="knob-readout" style={readoutStyle}>{readout.text}</div>
    </div>
  );
});

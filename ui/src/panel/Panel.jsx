import { h } from 'preact';
import { pure } from './pure.js';
import { Knob, KnobGradients } from './Knob.jsx';
import { Transport } from './Transport.jsx';
import { VuFace } from './VuFace.jsx';
import { Glass } from './Glass.jsx';
import { Live } from './Live.jsx';
import { Selector, HissSwitch, Menu, GlobalToggle, HelpButtons } from './Controls.jsx';
import { SPEEDS, FORMATS, FLUXES, DRIVES, SPLBL, FMTLBL, OS_LIVE_TOKENS, OS_RENDER_TOKENS, VU_REFS } from '../logic/tables.js';
import { speedNote, formatNote, fluxNote, driveNote } from '../logic/notes.js';
import { tooltipText } from '../logic/tooltipTexts.js';

// The maker's web address, given to the page build (empty when none was given).
const SITE = __FT_SITE__;

const Nameplate = pure(({ ctl }) => {
  return (
    <div class="nameplate">
      <div class="np-left">
        <div class="np-name">Ferrotone</div>
        <div class="np-sub">MAGNETIC TAPE RECORDER</div>
      </div>
      <div class="wordmark" title={SITE || undefined} onClick={() => ctl.reportAction('brand.click')}>
        <span class="wm-a">VELD</span>
        <span class="wm-b">MARK</span>
      </div>
    </div>
  );
});

const FACE_PART = { in: 'faceIn', out: 'faceOut' };

function Bay({ ctl, which, knob, caption, children }) {
  return (
    <div class={`bay bay-${which}`}>
      <Live ctl={ctl} part={FACE_PART[which]} draw={(face) => <VuFace id={which} {...face} />} />
      <Knob name={knob} ctl={ctl} value={ctl.app.state[knob]} />
      <div class="bay-cap">{caption}</div>
      {children}
    </div>
  );
}

const options = (values, labels) => values.map((value) => ({ value, label: labels ? labels[value] : String(value) }));

function DeckKnob({ ctl, name, caption, tip }) {
  return (
    <div class="deck-ctl" data-tip={tip}>
      <div class="deck-cap">{caption}</div>
      <Knob name={name} ctl={ctl} value={ctl.app.state[name]} />
    </div>
  );
}

const Deck = pure(({ ctl, state: s }) => {
  return (
    <div class="deck">
      <Selector caption="SPEED — IPS" tip="tape.speed" options={options(SPEEDS, SPLBL)} selected={s.speed} onPick={(v) => ctl.pickCell('speed', v)} note={speedNote(s.speed)} />
      <Selector caption="FORMAT — WIDTH" tip="tape.format" options={options(FORMATS, FMTLBL)} selected={s.format} onPick={(v) => ctl.pickCell('format', v)} note={formatNote(s.format, s.speed)} />
      <Selector caption="FLUX — nWb/m" tip="tape.flux" options={options(FLUXES)} selected={s.flux} onPick={(v) => ctl.pickCell('flux', v)} note={fluxNote(s.flux)} />
      <Selector caption="DRIVE" tip="tape.drive" options={options(DRIVES)} selected={s.drive} onPick={(v) => ctl.pickCell('drive', v)} note={driveNote(s.drive)} />
      <div class="deck-spacer" />
      <DeckKnob ctl={ctl} name="crosstalk" caption="CROSSTALK" tip="tape.crosstalk" />
      <DeckKnob ctl={ctl} name="noiseTrim" caption="NOISE" tip="tape.noise" />
      <HissSwitch ctl={ctl} />
      <DeckKnob ctl={ctl} name="wear" caption="WEAR" tip="tape.wear" />
    </div>
  );
});

const Footer = pure(({ ctl }) => {
  return (
    <div class="footer">
      <div class="os-group">
        <Menu ctl={ctl} name="osLive" caption="OS LIVE" tip="os.live" items={OS_LIVE_TOKENS} />
        <Menu ctl={ctl} name="osRender" caption="OS RENDER" tip="os.render" items={OS_RENDER_TOKENS} />
      </div>
      <GlobalToggle ctl={ctl} />
      <div class="footer-spacer" />
      <Menu ctl={ctl} name="vuRef" caption="0 VU REF" tip="vu.ref" items={VU_REFS} />
    </div>
  );
});

function Tip({ app }) {
  const text = app.state.tooltips && app.tip ? tooltipText(app.tip.key) : null;
  if (!text) return null;
  const { x, y, above, borderLeft, borderTop } = app.tip;
  return (
    <div class={above ? 'tip tip-above' : 'tip tip-below'} data-key={app.tip.key} style={{ left: `${x - borderLeft}px`, top: `${y - borderTop}px` }}>
      <div class="tip-title">{text.title}</div>
      <div class="tip-body">{text.body}</div>
    </div>
  );
}

export function Panel({ ctl }) {
  return (
    <div id="ft-strip">
      <div id="ft-root">
        <KnobGradients />
        <Nameplate ctl={ctl} />
        <div class="bays">
          <Bay ctl={ctl} which="in" knob="inputGain" caption="INPUT GAIN" />
          <Live ctl={ctl} part="transport" draw={(t) => <Transport {...t} speed={ctl.app.state.speed} format={ctl.app.state.format} />} />
          <Bay ctl={ctl} which="out" knob="outputGain" caption="OUTPUT GAIN">
            <HelpButtons ctl={ctl} tooltips={ctl.app.state.tooltips} />
          </Bay>
        </div>
        <Glass ctl={ctl} />
        <Deck ctl={ctl} state={ctl.app.state} />
        <Footer ctl={ctl} state={ctl.app.state} menus={ctl.app.menus} />
        <Tip app={ctl.app} />
      </div>
    </div>
  );
}

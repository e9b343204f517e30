import { h } from 'preact';
import { vuRefLabel } from '../logic/notes.js';
import { pure } from './pure.js';

export function Selector({ caption, tip, options, selected, onPick, note }) {
  return (
    <div class="selector" data-tip={tip}>
      <div class="deck-cap">{caption}</div>
      <div class="strip">
        {options.map((o) => (
          <div key={o.label} class={o.value === selected ? 'cell sel' : 'cell'} onClick={() => onPick(o.value)}>
            {o.label}
          </div>
        ))}
      </div>
      <div class="note">{note}</div>
    </div>
  );
}

export function HissSwitch({ ctl }) {
  const on = Boolean(ctl.app.state.hiss);
  return (
    <div class="deck-ctl" data-tip="tape.hiss">
      <div class="deck-cap">HISS</div>
      <div class={on ? 'hiss-slot on' : 'hiss-slot'} onClick={() => ctl.toggle('hiss')}>
        <div class="hiss-cap">
          <div class="hiss-lamp" />
        </div>
      </div>
    </div>
  );
}

const MENU_KIND = { osLive: 'os', osRender: 'os', vuRef: 'vu' };

function menuLabel(name, value) {
  return name === 'vuRef' ? vuRefLabel(value) : String(value);
}

export function Menu({ ctl, name, caption, tip, items }) {
  const current = ctl.app.state[name];
  const open = ctl.app.menus[name];
  return (
    <div class="menu-col">
      <div class="foot-cap">{caption}</div>
      <div class={`menu menu-${MENU_KIND[name]}`} data-tip={tip} data-menu={name}>
        <div class="menu-btn" onClick={() => ctl.toggleMenu(name)}>
          <span class="menu-label">{menuLabel(name, current)}</span>
          <span class="menu-caret">▾</span>
        </div>
        {open ? (
          <div class="menu-list">
            {items.map((v) => (
              <div key={v} class={v === current ? 'menu-item cur' : 'menu-item'} onClick={() => ctl.pickMenu(name, v)}>
                {menuLabel(name, v)}
              </div>
            ))}
          </div>
        ) : null}
      </div>
    </div>
  );
}

export function GlobalToggle({ ctl }) {
  return (
    <div class={ctl.app.state.global ? 'global on' : 'global'} data-tip="os.global" onClick={() => ctl.toggle('global')}>
      <div class="global-box">
        <div class="global-mark" />
      </div>
      <div class="global-cap">GLOBAL</div>
    </div>
  );
}

export const HelpButtons = pure(({ ctl, tooltips }) => {
  const tipsOn = Boolean(tooltips);
  return (
    <div class="help">
      <div class={tipsOn ? 'help-btn help-tips on' : 'help-btn help-tips'} title="Tooltips" data-tip="help.tooltips" onClick={() => ctl.toggle('tooltips')}>
        !
      </div>
      <div class="help-btn help-manual" title="Manual" data-tip="help.manual" onClick={() => ctl.reportAction('help.manual')}>
        ?
      </div>
    </div>
  );
});

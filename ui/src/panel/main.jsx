import { h, render } from 'preact';
import { Panel } from './Panel.jsx';
import { createController } from './controller.js';

const TICK_MS = 50;

function installGlobals(win, ctl) {
  const vk = win.VK && typeof win.VK === 'object' ? win.VK : {};
  vk.setParam = (bind, value) => ctl.setParam(bind, value);
  if (typeof vk.onParam !== 'function') vk.onParam = () => {};
  vk.setVU = (inLevel, outLevel) => ctl.setVU(inLevel, outLevel);
  win.VK = vk;
}

function installTooltipTracking(root, ctl) {
  root.addEventListener('mousemove', (e) => ctl.trackPointer(e, root));
  root.addEventListener('mouseleave', () => ctl.clearTip());
}

export function mount(container, win = window) {
  let ctl = null;
  const redraw = () => render(h(Panel, { ctl }), container);
  ctl = createController(win, redraw);
  ctl.draw();
  const root = container.ownerDocument.getElementById('ft-root');
  installTooltipTracking(root, ctl);
  ctl.resetMotion();
  const timer = win.setInterval(ctl.tick, TICK_MS);
  installGlobals(win, ctl);
  return function unmount() {
    win.clearInterval(timer);
    render(null, container);
  };
}

window.__ftPanel = { mount };

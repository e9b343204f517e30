// Component runtime: the panel document's only head script. Loads the
// rendering library through the resource map, then mounts the panel.
const LIBRARY_ID = './lib/preact.js';
const BASE_STYLE = '*,*::before,*::after{box-sizing:border-box}#ft-template{display:none}';

function loadScript(src) {
  return new Promise((resolve, reject) => {
    const el = document.createElement('script');
    el.src = src;
    el.onload = resolve;
    el.onerror = () => reject(new Error('cannot load ' + src));
    document.head.appendChild(el);
  });
}

function addStyle(text) {
  const el = document.createElement('style');
  el.textContent = text;
  document.head.appendChild(el);
}

function runInline(code) {
  const el = document.createElement('script');
  el.textContent = code;
  document.head.appendChild(el);
}

async function start() {
  const template = document.getElementById('ft-template');
  const logic = document.getElementById('ft-logic');
  if (!template || !logic) throw new Error('panel template missing');
  template.hidden = true;
  const resources = window.__resources || {};
  await loadScript(resources[LIBRARY_ID]);
  addStyle(BASE_STYLE);
  document.head.appendChild(template.content.cloneNode(true));
  const root = document.createElement('div');
  root.id = 'ft-app';
  template.replaceWith(root);
  runInline(logic.textContent);
  window.__ftPanel.mount(root);
}

start().catch((err) => {
  if (typeof window.reportError === 'function') window.reportError(err);
  else console.error(err);
});

// Builds "Ferrotone embed.html": one self-contained document that unpacks the
// panel, its scripts and its fonts from data islands.
//   node build/build.mjs [--out <file>] [--site <maker's web address>]
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';
import * as esbuild from 'esbuild';
import { fontFaceCss, FONT_SUBSETS } from '../src/panel/fonts.js';

const UI = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const SRC = join(UI, 'src');
const FONT_DIR = join(UI, 'node_modules/@fontsource-variable/hanken-grotesk/files');
const LIBRARY_REF = './lib/preact.js';
const TARGET = ['chrome100', 'safari15'];

function option(argv, name) {
  const i = argv.indexOf(name);
  return i >= 0 ? argv[i + 1] : undefined;
}

function outPath(argv) {
  return resolve(option(argv, '--out') ?? join(UI, 'out', 'Ferrotone embed.html'));
}

// Deterministic lower-case UUID so that equal inputs give an equal document.
function assetId(name, bytes) {
  const h = createHash('sha256').update(name).update(bytes).digest('hex');
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-4${h.slice(13, 16)}-a${h.slice(17, 20)}-${h.slice(20, 32)}`;
}

// The panel's view code reads the rendering library from the global the
// library asset defines, so the library is decoded and loaded on its own.
const preactGlobal = {
  name: 'preact-global',
  setup(build) {
    build.onResolve({ filter: /^preact$/ }, () => ({ path: 'preact', namespace: 'preact-global' }));
    build.onLoad({ filter: /.*/, namespace: 'preact-global' }, () => ({ contents: 'module.exports = window.preact;', loader: 'js' }));
  },
};

async function bundle(options) {
  const result = await esbuild.build({
    bundle: true,
    write: false,
    minify: true,
    format: 'iife',
    target: TARGET,
    legalComments: 'none',
    charset: 'utf8',
    ...options,
  });
  return result.outputFiles[0].text;
}

function rejectScriptClose(name, text) {
  if (/<\/script/i.test(text)) throw new Error(`${name} contains a closing script tag`);
  return text;
}

function gzipAsset(name, mime, text) {
  const bytes = Buffer.from(text, 'utf8');
  return { id: assetId(name, bytes), entry: { mime, compressed: true, data: gzipSync(bytes, { level: 9 }).toString('base64') } };
}

function fontAsset(subset) {
  const bytes = readFileSync(join(FONT_DIR, `hanken-grotesk-${subset}-wght-normal.woff2`));
  return { subset, id: assetId(subset, bytes), entry: { mime: 'font/woff2', compressed: false, data: bytes.toString('base64') } };
}

// JSON for a data island: "<" is escaped so no text can close the island early.
function islandJson(value) {
  return JSON.stringify(value).replace(/</g, '\\u003c');
}

function island(type, value) {
  return `<script type="${type}">${islandJson(value)}</script>`;
}

async function buildParts(site) {
  const [runtime, library, logic, loader] = await Promise.all([
    bundle({ entryPoints: [join(SRC, 'runtime/runtime.js')] }),
    bundle({ stdin: { contents: "export * from 'preact';", resolveDir: UI }, globalName: 'preact' }),
    bundle({ entryPoints: [join(SRC, 'panel/main.jsx')], jsx: 'transform', jsxFactory: 'h', jsxFragment: 'Fragment', plugins: [preactGlobal], define: { __FT_SITE__: JSON.stringify(site) } }),
    bundle({ entryPoints: [join(SRC, 'loader/loader.js')] }),
  ]);
  return { runtime, library, logic: rejectScriptClose('panel logic', logic), loader: rejectScriptClose('loader', loader) };
}

function panelDocument(parts, runtimeId, fonts) {
  const fontUrl = Object.fromEntries(fonts.map((f) => [f.subset, f.id]));
  const css = readFileSync(join(SRC, 'panel/panel.css'), 'utf8');
  const headBlock = `${fontFaceCss((subset) => fontUrl[subset])}\n${css}`;
  return readFileSync(join(SRC, 'panel/panel.html'), 'utf8')
    .replace('/*RUNTIME*/', runtimeId)
    .replace('/*HEAD_BLOCK*/', () => headBlock)
    .replace('/*LOGIC*/', () => parts.logic);
}

// `site`: the maker's web address, shown as the wordmark's hover title.
export async function buildDocument({ site = '' } = {}) {
  const parts = await buildParts(site);
  const runtime = gzipAsset('runtime', 'application/javascript', parts.runtime);
  const library = gzipAsset('preact', 'application/javascript', parts.library);
  const fonts = FONT_SUBSETS.map(({ subset }) => fontAsset(subset));
  const manifest = Object.fromEntries([runtime, library, ...fonts].map((a) => [a.id, a.entry]));
  const islands = [
    island('__bundler/manifest', manifest),
    island('__bundler/ext_resources', [{ id: LIBRARY_REF, uuid: library.id }]),
    island('__bundler/page_order', []),
    island('__bundler/template', panelDocument(parts, runtime.id, fonts)),
  ].join('\n');
  return readFileSync(join(SRC, 'loader/loader.html'), 'utf8')
    .replace('/*LOADER*/', () => parts.loader)
    .replace('/*ISLANDS*/', () => islands);
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const out = outPath(process.argv);
  const html = await buildDocument({ site: option(process.argv, '--site') });
  mkdirSync(dirname(out), { recursive: true });
  writeFileSync(out, html);
  console.log(`wrote ${out} (${Buffer.byteLength(html)} bytes)`);
}

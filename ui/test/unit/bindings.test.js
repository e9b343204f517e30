import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { BIND_OF_KEY } from '../../src/logic/state.js';

const HEADER = fileURLToPath(new URL('../../../editor/BoundControls.h', import.meta.url));

// The `{ "bind.path", param::kId, ...}` rows of the plug-in's bound-control table.
function nativeRows() {
  const text = readFileSync(HEADER, 'utf8');
  return [...text.matchAll(/\{\s*"([a-z]+\.[a-z]+)",\s*(param::k\w+|nullptr),/g)].map(([, bind, id]) => ({ bind, writesParameter: id !== 'nullptr' }));
}

// The tooltip switch stays on the page; every other control writes a parameter.
const PAGE_ONLY = new Set(['help.tooltips']);

test("the page's bind paths are the plug-in's bound parameters", () => {
  const rows = nativeRows();
  assert.ok(rows.length > 0, 'rows found in BoundControls.h');
  const native = rows.filter((r) => r.writesParameter).map((r) => r.bind).sort();
  const page = Object.values(BIND_OF_KEY).filter((b) => !PAGE_ONLY.has(b)).sort();
  assert.deepEqual(page, native);
  for (const bind of PAGE_ONLY) assert.ok(!rows.some((r) => r.bind === bind), `${bind} is the page's own`);
});

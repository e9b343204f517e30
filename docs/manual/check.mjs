// Checks the built manual against the plug-in it describes:
//   node docs/manual/check.mjs TOOL BUILT
// TOOL is ferrotone-manual, BUILT the folder the manual was built in.
// - every control of the panel (the plug-in's bind table) has its
//   description (an element with its data-bind) naming its whole range;
// - the figures the PDF was made from are the ones this build measures, and
//   the manual shows every one of them.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const [tool, built] = process.argv.slice(2);
const html = readFileSync(join(dirname(fileURLToPath(import.meta.url)), 'manual.html'), 'utf8');
const faults = [];

// The text of the element that carries data-bind="BIND" (up to its closing tag).
function descriptionOf(bind) {
  const open = new RegExp(`<(\\w+)[^>]*\\bdata-bind="${bind.replace('.', '\\.')}"[^>]*>`).exec(html);
  if (!open) return null;
  const close = html.indexOf(`</${open[1]}>`, open.index);
  return html.slice(open.index, close).replace(/<[^>]+>/g, ' ').replace(/\u2212/g, '-').replace(/\u00d7/g, 'x').replace(/\s+/g, ' ');
}

// What the description must name: both ends of a range, every choice.
function valuesToName(parameter) {
  if (parameter.range) return parameter.range.map(String);
  return parameter.choices.map((c) => c.split(' ')[0]);
}

const controls = JSON.parse(execFileSync(tool, ['controls'], { encoding: 'utf8' }));
for (const control of controls) {
  const text = descriptionOf(control.bind);
  if (text === null) {
    faults.push(`${control.bind}: no description (an element with data-bind="${control.bind}")`);
    continue;
  }
  if (!control.parameter) continue;
  for (const value of valuesToName(control.parameter)) {
    const word = new RegExp(`(^|[^\\w.-])\\+?${value.replace(/[.+/]/g, '\\$&')}(?![\\w.])`);
    if (!word.test(text)) faults.push(`${control.bind} (${control.parameter.name}): the description does not name "${value}"`);
  }
}

const fresh = mkdtempSync(join(tmpdir(), 'ferrotone-figures-'));
try {
  execFileSync(tool, ['figures', fresh]);
  const figures = readdirSync(fresh).sort();
  if (figures.length === 0) faults.push('the tool measured no figures');
  for (const figure of figures) {
    const used = join(built, 'figures', figure);
    if (!existsSync(used)) faults.push(`figures/${figure}: not in the built manual`);
    else if (!readFileSync(used).equals(readFileSync(join(fresh, figure)))) faults.push(`figures/${figure}: not what this build measures`);
    if (!html.includes(`src="figures/${figure}"`)) faults.push(`figures/${figure}: the manual does not show it`);
  }
  if (!existsSync(join(built, 'panel.png'))) faults.push('panel.png: no shot of the panel');
  if (!existsSync(join(built, 'Ferrotone User Manual.pdf'))) faults.push('no PDF');
} finally {
  rmSync(fresh, { recursive: true, force: true });
}

if (faults.length) {
  console.error(faults.join('\n'));
  process.exit(1);
}
console.log(`manual: ${controls.length} controls described, figures measured by this build`);

// How long the index page's search takes in headless chromium, opened from
// the file system: from opening index.html#q=... to the first match shown,
// and from typing a query (its input event) to its matches shown.  Real
// time, through the DevTools protocol; it prints, it does not judge.
//
//   node --experimental-websocket bench/library/search-browser.mjs FOLDER
//
// FOLDER: a copy, for example the one bench_search keeps.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const folder = resolve(process.argv[2] || '.');
const index = pathToFileURL(join(folder, 'index.html')).href;
const profile = mkdtempSync(join(tmpdir(), 'kelvo-bench-chromium-'));
const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--remote-debugging-port=0', '--user-data-dir=' + profile];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const chromium = spawn('chromium', [...args, 'about:blank'], { stdio: ['ignore', 'ignore', 'pipe'] });

const port = await new Promise((done, fail) => {
  let text = '';
  chromium.stderr.on('data', (chunk) => {
    text += chunk;
    const found = /DevTools listening on ws:\/\/[^:]+:(\d+)\//.exec(text);
    if (found) done(found[1]);
  });
  chromium.on('exit', () => fail(new Error('chromium ended: ' + text)));
});

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
let socket = null;
let next = 0;
const waiting = new Map();
function call(method, params = {}) {
  const id = ++next;
  socket.send(JSON.stringify({ id, method, params }));
  return new Promise((done) => waiting.set(id, done));
}
async function evaluate(expression) {
  const answer = await call('Runtime.evaluate', { expression, returnByValue: true });
  return answer.result && answer.result.result ? answer.result.result.value : undefined;
}
// Polls until the expression is true; the time it took, in ms.
async function until(expression, since) {
  for (;;) {
    if (await evaluate(expression)) return performance.now() - since;
    if (performance.now() - since > 60000) return NaN;
    await sleep(5);
  }
}

// The first match shown, or the word that there is none.
const shownYet = "document.querySelector('#results a') !== null || " +
  "/\\u041d\\u0438\\u0447\\u0435\\u0433\\u043e/.test(document.getElementById('results').textContent)";
const queries = ['кот котлета', 'звездол', 'праграммист вася', 'тёща баян', 'жираф'];
for (const query of queries) {
  const url = index + '#q=' + encodeURIComponent(query).replace(/%20/g, '+');
  const opened = performance.now();
  // The address goes in the query of the request: its "#" escaped.
  const target = await (await fetch(`http://127.0.0.1:${port}/json/new?${url.replace("#", "%23")}`, { method: "PUT" })).json();
  socket = new WebSocket(target.webSocketDebuggerUrl);
  socket.onmessage = (event) => {
    const message = JSON.parse(event.data);
    if (waiting.has(message.id)) {
      waiting.get(message.id)(message);
      waiting.delete(message.id);
    }
  };
  await new Promise((done) => { socket.onopen = done; });
  const shown = await until(shownYet, opened);
  const count = await evaluate("(document.querySelector('#results p') || {}).textContent || ''");
  console.log(`open index.html#q=${query}: ${shown.toFixed(0)} ms to the first results (${count})`);

  // Typing in the same page: the data are loaded; from the input event.
  for (const typed of ['ёлк', 'кот', 'сисадмин принтер']) {
    await evaluate("document.getElementById('results').textContent = ''");
    const since = performance.now();
    await evaluate(`(() => { const q = document.getElementById('q'); q.value = ${JSON.stringify(typed)};
      q.dispatchEvent(new Event('input')); })()`);
    const took = await until(shownYet, since);
    console.log(`  typed "${typed}": ${took.toFixed(0)} ms to its first results (120 ms of it the pause after a key)`);
  }
  socket.close();
  await fetch(`http://127.0.0.1:${port}/json/close/${target.id}`);
}
chromium.kill();
await new Promise((done) => chromium.on('exit', done));
rmSync(profile, { recursive: true, force: true });

// The page in headless Chromium: the gzipped size of everything it loads (beside the goal of
// 500 KB), the time from navigation to its first drawn frame (beside a bare page's load in
// the same run), and the work of each frame of a round under the built-in player (beside the
// desktop build's update and software drawing of the same scene, from frame_bench). A
// benchmark, not a test: it prints figures, it asserts nothing.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { gzipSync } from 'node:zlib';

import { Game, kPageDir, kRoot, newContext, startBrowser } from '../tests/web/page.mjs';

const kGoalBytes = 500 * 1024;
const kSeconds = Number(process.env.SECONDS_OF_PLAY || 20);

function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * (sorted.length - 1)))];
}

// Every file the server sends, by path: the page's own fetches and the service worker's.
let sent = null;
const session = await startBrowser({ served: (path) => sent?.add(path) });
try {
  // Size: every file of a first visit (the page, then the service worker's offline copy),
  // gzipped at the best level, beside the goal; and the whole built folder, to show none
  // is left out of the visit.
  const context = await newContext(session.browser, { touch: true });
  const page = await context.newPage();
  sent = new Set();
  const game = new Game(page);
  await game.open(session.url + '?seed=1');
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.waitForTimeout(1500);  // the service worker's own fetches of the same files
  const visited = [...sent].sort();
  sent = null;
  await context.close();
  const sizes = (files) => files.reduce(([raw, zipped], file) => {
    const body = readFileSync(resolve(kPageDir, file));
    return [raw + body.length, zipped + gzipSync(body, { level: 9 }).length];
  }, [0, 0]);
  for (const file of visited) {
    const [raw, zipped] = sizes([file]);
    console.log(`  ${file}: ${raw} B, ${zipped} B gzipped`);
  }
  const [raw, zipped] = sizes(visited);
  const built = readdirSync(kPageDir);
  const [, builtZipped] = sizes(built);
  console.log(`page size: ${(zipped / 1024).toFixed(1)} KB gzipped (${(raw / 1024).toFixed(1)} KB),` +
    ` ${visited.length} files  goal 500 KB  ratio ${(zipped / kGoalBytes).toFixed(2)}` +
    `  (the built folder: ${built.length} files, ${(builtZipped / 1024).toFixed(1)} KB gzipped)`);

  // Time to the first frame, five fresh visits, beside a bare page's load event.
  const firsts = [];
  const bare = [];
  for (let i = 0; i < 5; ++i) {
    const c = await newContext(session.browser, { touch: true });
    const p = await c.newPage();
    await p.goto(session.url + 'DejaVu-LICENSE.txt');
    bare.push(await p.evaluate(() => performance.getEntriesByType('navigation')[0].loadEventEnd));
    await p.goto(session.url + '?seed=1');
    await p.waitForFunction(() => performance.getEntriesByName('bp-first-frame').length > 0);
    firsts.push(await p.evaluate(() => performance.getEntriesByName('bp-first-frame')[0].startTime));
    await c.close();
  }
  const first = quantile(firsts, 0.5);
  const floor = quantile(bare, 0.5);
  console.log(`first frame: median ${first.toFixed(0)} ms after navigation` +
    `  floor (bare page loaded) ${floor.toFixed(0)} ms  ratio ${(first / floor).toFixed(1)}`);

  // Frame work under the built-in player.
  const pc = await newContext(session.browser, { touch: true });
  const play = new Game(await pc.newPage());
  await play.open(session.url + '?seed=1&autoplay=1');
  await play.page.waitForTimeout(kSeconds * 1000);
  const state = await play.state();
  const times = state.frameTimes.slice(60);  // past the start-up frames
  const median = quantile(times, 0.5);
  const p99 = quantile(times, 0.99);
  console.log(`browser frames: ${state.frames} in ${kSeconds} s (${times.length} timed)` +
    `  work p50 ${median.toFixed(2)} ms  p99 ${p99.toFixed(2)} ms`);
  await pc.close();

  const desktop = resolve(kRoot, 'build/frame_bench');
  if (existsSync(desktop)) {
    const out = execFileSync(desktop, ['3000'], { env: { ...process.env, SDL_VIDEODRIVER: 'dummy' },
      encoding: 'utf8' });
    console.log('desktop (frame_bench, same scene, software drawing):');
    for (const line of out.split('\n')) if (/p50/.test(line)) console.log('  ' + line.trim());
  } else {
    console.log('desktop: build/frame_bench is missing (make build)');
  }
} finally {
  await session.close();
}

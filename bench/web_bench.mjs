// The page in headless Chromium (software drawing), each figure beside a floor measured in the
// same run, and whether its goal is met:
//   page size            everything a first visit loads, gzipped, beside the goal of 500 KB
//   idle start screen    main-thread busy time a second, beside a blank page and a page that
//                        draws one cached image a frame; goal: at most 5 % of a core
//   autoplay             frame gaps (p50, p95) and busy time a second under the built-in player,
//                        beside the cached-image page; goals: p95 gap <= 20 ms (60 fps) and at
//                        most 3x that page's busy time
//   first drawn frame    from the service worker's copy (a returning player), beside a bare
//                        page through the same worker; goal: at most 100 ms
// A phone of 412 x 915 CSS pixels at 2.625 device pixels each (1082 x 2402), with touch.
// A benchmark, not a test: it prints figures, it asserts nothing. SECONDS_OF_PLAY and
// SECONDS_IDLE set the lengths.
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { gzipSync } from 'node:zlib';
import { execFileSync } from 'node:child_process';

import { Game, kPageDir, kRoot, startBrowser } from '../tests/web/page.mjs';

const kGoalBytes = 500 * 1024;
const kPlaySeconds = Number(process.env.SECONDS_OF_PLAY || 20);
const kIdleSeconds = Number(process.env.SECONDS_IDLE || 10);
const kPhone = { viewport: { width: 412, height: 915 }, deviceScaleFactor: 2.625, hasTouch: true, isMobile: true };

function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * (sorted.length - 1)))];
}
const verdict = (met) => (met ? 'met' : 'MISSED');
const pct = (v) => (100 * v).toFixed(1) + ' %';

// The main thread's busy time over `seconds`, in seconds a second (Chromium's own count of
// the time its tasks took).
async function busyShare(page, seconds) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const read = async () => (await cdp.send('Performance.getMetrics')).metrics
    .find((m) => m.name === 'TaskDuration').value;
  const before = await read();
  const start = Date.now();
  await page.waitForTimeout(seconds * 1000);
  const share = (await read() - before) / ((Date.now() - start) / 1000);
  await cdp.detach();
  return share;
}

// A page that draws one full-window image, painted once, at every animation frame: what the
// game's own page costs at the least while it moves.
const kCachedImagePage = `<!doctype html><body style="margin:0;overflow:hidden"><canvas id="c"></canvas><script>
  const c = document.getElementById('c'), dpr = devicePixelRatio;
  c.width = Math.round(innerWidth * dpr); c.height = Math.round(innerHeight * dpr);
  c.style.width = innerWidth + 'px'; c.style.height = innerHeight + 'px';
  const kept = document.createElement('canvas'); kept.width = c.width; kept.height = c.height;
  const k = kept.getContext('2d'), g = k.createLinearGradient(0, 0, 0, kept.height);
  g.addColorStop(0, '#1a203a'); g.addColorStop(1, '#0d0f1a'); k.fillStyle = g;
  k.fillRect(0, 0, kept.width, kept.height);
  for (let i = 0; i < 64; ++i) { k.fillStyle = 'hsl(' + i * 37 + ',70%,60%)'; k.fillRect((i % 8) * kept.width / 8, 400 + Math.floor(i / 8) * kept.width / 8, kept.width / 9, kept.width / 9); }
  const ctx = c.getContext('2d', { alpha: false });
  const frame = () => { ctx.drawImage(kept, 0, 0); requestAnimationFrame(frame); };
  requestAnimationFrame(frame);
</script></body>`;

async function floorShare(browser, html, seconds) {
  const context = await browser.newContext(kPhone);
  const page = await context.newPage();
  await page.setContent(html);
  await page.waitForTimeout(1000);
  const share = await busyShare(page, seconds);
  await context.close();
  return share;
}

let sent = null;
const session = await startBrowser({ served: (path) => sent?.add(path) });
try {
  // Size: every file of a first visit (the page, then the service worker's copy), gzipped.
  const context = await session.browser.newContext(kPhone);
  const page = await context.newPage();
  sent = new Set();
  const game = new Game(page);
  await game.open(session.url + '?seed=1');
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.waitForTimeout(1500);  // the service worker's own fetches of the same files
  const visited = [...sent].sort();
  sent = null;
  const sizes = (files) => files.reduce(([raw, zipped], file) => {
    const body = readFileSync(resolve(kPageDir, file));
    return [raw + body.length, zipped + gzipSync(body, { level: 9 }).length];
  }, [0, 0]);
  const [raw, zipped] = sizes(visited);
  const built = readdirSync(kPageDir);
  console.log(`page size: ${(zipped / 1024).toFixed(1)} KB gzipped (${(raw / 1024).toFixed(1)} KB), ` +
    `${visited.length} files (the built folder has ${built.length})  goal 500 KB  ` +
    `ratio ${(zipped / kGoalBytes).toFixed(2)}  ${verdict(zipped <= kGoalBytes)}`);

  // Idle start screen, beside a blank page and the cached-image page.
  await page.waitForTimeout(3000);  // its start-up work (the music) done
  const idle = await busyShare(page, kIdleSeconds);
  const idleState = await game.state();
  await context.close();
  const blank = await floorShare(session.browser, '<!doctype html><body></body>', kIdleSeconds);
  const cached = await floorShare(session.browser, kCachedImagePage, kIdleSeconds);
  console.log(`idle start screen: ${pct(idle)} of a core (resting: ${idleState.resting})  ` +
    `floors: blank page ${pct(blank)}, cached-image page ${pct(cached)}  goal 5 %  ${verdict(idle <= 0.05)}`);

  // Autoplay: frame gaps and busy time.
  const playContext = await session.browser.newContext(kPhone);
  const play = new Game(await playContext.newPage());
  await play.open(session.url + '?seed=1&autoplay=1');
  await play.page.waitForTimeout(3000);
  const framesBefore = (await play.state()).frames;
  const busy = await busyShare(play.page, kPlaySeconds);
  const state = await play.state();
  const gaps = state.frameGaps.slice(-Math.max(1, state.frames - framesBefore));
  const p50 = quantile(gaps, 0.5), p95 = quantile(gaps, 0.95);
  const slow = gaps.filter((g) => g > 33).length;
  const work = state.frameTimes.slice(-gaps.length);
  console.log(`autoplay: ${gaps.length} frames in ${kPlaySeconds} s, gaps p50 ${p50.toFixed(1)} ms ` +
    `p95 ${p95.toFixed(1)} ms (${slow} over 33 ms), work p50 ${quantile(work, 0.5).toFixed(2)} ms ` +
    `p99 ${quantile(work, 0.99).toFixed(2)} ms  goal p95 <= 20 ms  ${verdict(p95 <= 20)}`);
  console.log(`autoplay busy time: ${pct(busy)} of a core  floor: cached-image page ${pct(cached)}  ` +
    `ratio ${(busy / cached).toFixed(2)}  goal 3x  ${verdict(busy <= 3 * cached)}`);
  await playContext.close();

  // First drawn frame from the service worker's copy, beside a bare page through it.
  const firsts = [];
  const bare = [];
  const returning = await session.browser.newContext(kPhone);
  const r = await returning.newPage();
  await r.goto(session.url + '?seed=1');
  await r.waitForFunction(() => performance.getEntriesByName('bp-first-frame').length > 0);
  await r.evaluate(() => navigator.serviceWorker.ready);
  await r.waitForTimeout(6000);  // the worker's copy and the kept sprites are in
  for (let i = 0; i < 7; ++i) {
    await r.goto(session.url + 'DejaVu-LICENSE.txt');
    bare.push(await r.evaluate(() => performance.getEntriesByType('navigation')[0].loadEventEnd));
    await r.goto(session.url + '?seed=1');
    await r.waitForFunction(() => performance.getEntriesByName('bp-first-frame').length > 0);
    firsts.push(await r.evaluate(() => performance.getEntriesByName('bp-first-frame')[0].startTime));
    await r.waitForTimeout(500);
  }
  await returning.close();
  const first = quantile(firsts, 0.5), floor = quantile(bare, 0.5);
  console.log(`first drawn frame from the worker's copy: median ${first.toFixed(0)} ms ` +
    `(${firsts.map((f) => f.toFixed(0)).join(' ')})  floor: bare page ${floor.toFixed(0)} ms  ` +
    `ratio ${(first / floor).toFixed(1)}  goal 100 ms  ${verdict(first <= 100)}`);

  const desktop = resolve(kRoot, 'build/frame_bench');
  if (existsSync(desktop)) {
    const out = execFileSync(desktop, ['3000'], { env: { ...process.env, SDL_VIDEODRIVER: 'dummy' },
      encoding: 'utf8' });
    console.log('desktop (frame_bench, same scene, software drawing):');
    for (const line of out.split('\n')) if (/p50/.test(line)) console.log('  ' + line.trim());
  }
} finally {
  await session.close();
}

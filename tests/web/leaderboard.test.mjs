// The page against our leaderboard server (`?leaderboard=`), from another origin: a piece
// placed reaches the server as the player's score, a server that went away is a request
// failure (the game plays on), and once it is back the player the server gave, kept in
// localStorage, is signed in again after a reload and gets its score from the server.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  Game, kRoot, newContext, placeAPiece, shownScore, startBrowser, startRound,
} from './page.mjs';

const kServer = resolve(kRoot, 'build/server/blockpuzzle-leaderboard');

// A server on a free loopback port with its SQLite file in `dir` (the port again to restart).
async function startServer(dir, port = 0) {
  const child = spawn(kServer, ['--listen', `127.0.0.1:${port}`, '--store', `sqlite:${dir}/scores.db`],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  const listening = await new Promise((done, fail) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const found = /listening on 127\.0\.0\.1:(\d+)/.exec(out);
      if (found) done(Number(found[1]));
    });
    child.on('exit', (code) => fail(new Error(`the server ended (${code}) before listening`)));
  });
  const exited = new Promise((done) => child.on('exit', done));
  return {
    port: listening,
    url: `http://127.0.0.1:${listening}`,
    async stop() {
      child.kill('SIGTERM');
      await exited;
    },
  };
}

// A step that must end within `seconds`; otherwise the test fails naming it, with the log's
// end, instead of waiting out the whole test's time. The limit's timer goes with its step: one
// left running would keep the test's process alive, long after the last test.
async function within(game, what, seconds, work) {
  let timer;
  const limit = new Promise((_, fail) => {
    timer = setTimeout(() => fail(new Error(`${what}: not done within ${seconds} s`)), seconds * 1000);
  });
  try {
    return await Promise.race([work(), limit]);
  } catch (e) {
    let quiet;
    const tail = await Promise.race([game.log().then((l) => l.slice(-10).join(' / ')),
      new Promise((done) => { quiet = setTimeout(() => done('(the page does not answer)'), 2000); })]);
    clearTimeout(quiet);
    e.message += `; the log ends: ${tail}`;
    throw e;
  } finally {
    clearTimeout(timer);
  }
}

async function topScores(server) {
  const answer = await fetch(`${server.url}/v1/production/leaderboards/scores/scores?limit=100`);
  assert.equal(answer.status, 200);
  return (await answer.json()).entries;
}

// The player the page keeps for this server: { playerId, token }.
async function keptPlayer(game, server) {
  const text = await game.page.evaluate(
    () => localStorage.getItem('blockpuzzle/leaderboard-player.json'));
  assert.ok(text, 'the player is kept in localStorage');
  const player = JSON.parse(text)[`${server.url} production`];
  assert.ok(player?.playerId && player?.token, `a player for this server in ${text}`);
  return player;
}

async function waitForScore(game, server, playerId, score) {
  await game.waitFor(async () => {
    const entries = await topScores(server);
    return entries.length === 1 && entries[0].playerId === playerId && entries[0].score === score;
  }, `the score ${score} on the server; it holds ${JSON.stringify(await topScores(server))}`);
}

describe('the page with a leaderboard server', { timeout: 180000 }, () => {
  let session;
  let server;
  const dir = mkdtempSync(join(tmpdir(), 'bp-web-leaderboard-'));
  before(async () => {
    session = await startBrowser();
    server = await startServer(dir);
  });
  after(async () => {
    await server?.stop();
    await session?.close();
    rmSync(dir, { recursive: true, force: true });
  });

  test('scores reach the server, the player is kept, a lost server is a request failure', async () => {
    const context = await newContext(session.browser, { touch: false });
    const game = new Game(await context.newPage());
    const address = `${session.url}?seed=7&leaderboard=${encodeURIComponent(server.url)}`;
    await within(game, 'the page opens', 30, () => game.open(address));
    await within(game, 'the round starts', 40, () => startRound(game, (item) => game.click(item)));
    await within(game, 'a piece is placed', 60,
      () => placeAPiece(game, (from, to) => game.mouseDrag(from, to)));
    const first = await within(game, 'the score', 20, () => shownScore(game));
    const player = await keptPlayer(game, server);
    await within(game, 'the score on the server', 30,
      () => waitForScore(game, server, player.playerId, first));

    // The server gone: the next report fails as a request (no answer), and the game plays on.
    const port = server.port;
    await within(game, 'the server stops', 20, () => server.stop());
    server = null;
    const logged = (await game.log()).length;
    await within(game, 'a piece is placed offline', 60,
      () => placeAPiece(game, (from, to) => game.mouseDrag(from, to)));
    assert.ok(await shownScore(game) > first, 'the game scores on without its server');
    await game.waitFor(async () => (await game.log()).slice(logged).some(
      (line) => line.startsWith('error Failed to report score: ') && /could not be reached/.test(line)),
    'the failed report in the log');

    // The server back, the page reloaded: the kept player is checked with the server and
    // signed in again, not signed up afresh; the server kept what it acknowledged.
    server = await within(game, 'the server starts again', 20, () => startServer(dir, port));
    await within(game, 'the page reloads', 30, () => game.page.reload());
    await within(game, 'the round starts again', 40,
      () => startRound(game, (item) => game.click(item)));
    assert.ok((await game.log()).includes(`info ScoreFetched ${first}`),
      `the all-time score is fetched from the server: ${(await game.log()).filter((l) => /Score/.test(l))}`);
    assert.deepEqual(await keptPlayer(game, server), player, 'the kept player is the same');
    assert.deepEqual((await topScores(server)).map((e) => [e.playerId, e.score]),
      [[player.playerId, first]], 'the acknowledged score, once');
    assert.deepEqual(game.errors, []);
    await within(game, 'the context closes', 20, () => context.close());
  });

  // Answers that come frames after their request (a slow network) land when they are in: the
  // page has one thread, so a frame that waited for one would wait for good.
  test('a slow server never stalls the page', async () => {
    const context = await newContext(session.browser, { touch: false });
    await context.route(`${server.url}/**`, async (route) => {
      await new Promise((done) => setTimeout(done, 700));
      await route.continue();
    });
    const game = new Game(await context.newPage());
    const address = `${session.url}?seed=8&leaderboard=${encodeURIComponent(server.url)}`;
    await within(game, 'the page opens', 30, () => game.open(address));
    await within(game, 'the round starts', 40, () => startRound(game, (item) => game.click(item)));
    await within(game, 'a piece is placed', 60,
      () => placeAPiece(game, (from, to) => game.mouseDrag(from, to)));
    const score = await within(game, 'the score', 20, () => shownScore(game));
    const player = await keptPlayer(game, server);
    await within(game, 'the score on the server', 30, () => game.waitFor(async () =>
      (await topScores(server)).some((e) => e.playerId === player.playerId && e.score === score),
    `the score ${score} on the server`));
    assert.deepEqual(game.errors, []);
    await within(game, 'the context closes', 20, () => context.close());
  });
});

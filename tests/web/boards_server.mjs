// A leaderboard server of the test's own for the boards of verified rounds, answering the
// game's HTTP interface from a table (boards in memory, any environment): players signed up
// anonymously, the all-time score the game reports and fetches, the boards `daily`, `weekly`
// and `best` (the top N, or the player's row with its neighbours for `around=me`) and names.
// It answers other origins, as the real server does for the page. The real server is built
// elsewhere; this one lets the page's screen be tried against answers the test chooses.
//
// `node tests/web/boards_server.mjs [PORT]` serves a sample table and prints its address, for
// looking at the screen by hand (`--leaderboard URL` on the desktop, `?leaderboard=` here).
import { randomBytes } from 'node:crypto';
import { createServer } from 'node:http';
import { fileURLToPath } from 'node:url';

const kBoards = ['daily', 'weekly', 'best'];
const kPeriods = { daily: '2026-12-25', weekly: '2026-W52', best: 'all' };

// `count` players, scores falling from `top` by 7: ids p1, p2, ... by rank.
export function players(count, top = 48210) {
  const names = ['Mira', 'Tobias K', 'quietfox', 'Ana-Lucia', 'B_Rex', 'Jun 22', 'Hollis',
    'Petra', 'Wren', 'Okonkwo', 'Sol', 'Lindqvist', 'Ives_3', 'Magda', 'Teo'];
  return Array.from({ length: count },
    (_, i) => ({ playerId: `p${i + 1}`, name: names[i % names.length], score: top - 7 * i }));
}

export async function startBoardsServer({ port = 0, boards = {} } = {}) {
  const table = { boards: {}, tokens: new Map(), names: new Map(), reads: [], named: [] };
  for (const b of kBoards) table.boards[b] = boards[b] ?? [];
  // The player the next sign-up makes takes this row's place (by rank) on each board.
  table.placeNext = (ranks) => { table.place = ranks; };

  const ranked = (rows) => [...rows].sort((a, b) => b.score - a.score)
    .map((r, i) => ({ ...r, name: table.names.get(r.playerId) ?? r.name, rank: i + 1 }));

  function signUp() {
    const playerId = `pl${randomBytes(6).toString('hex')}`;
    const token = randomBytes(32).toString('hex');
    table.tokens.set(token, playerId);
    for (const [board, rank] of Object.entries(table.place ?? {})) {
      const rows = ranked(table.boards[board]);
      const score = rows[rank - 1]?.score ?? 0;
      table.boards[board] = [...table.boards[board], { playerId, score: score + 1 }];
    }
    return { playerId, token };
  }

  const server = createServer((request, response) => {
    const url = new URL(request.url, 'http://localhost');
    const send = (status, body) => {
      response.writeHead(status, {
        'Content-Type': 'application/json', 'Access-Control-Allow-Origin': '*',
        'Access-Control-Allow-Headers': 'Authorization, Content-Type',
        'Access-Control-Allow-Methods': 'GET, POST, PUT',
      });
      response.end(body === undefined ? '' : JSON.stringify(body));
    };
    if (request.method === 'OPTIONS') return send(204);
    const token = (request.headers.authorization ?? '').replace(/^Bearer /, '');
    const me = table.tokens.get(token);
    let text = '';
    request.on('data', (chunk) => { text += chunk; if (text.length > 4096) request.destroy(); });
    request.on('end', () => {
      const parts = url.pathname.split('/').filter(Boolean);  // v1 ENV ...
      const [, , what, id, sub, player] = parts;
      if (parts[0] !== 'v1' || parts.length < 3) return send(404, { error: 'no such path' });
      if (request.method === 'POST' && what === 'players') return send(201, signUp());
      if (request.method === 'GET' && what === 'players' && id) {
        return me === id ? send(200, { playerId: id }) : send(401, { error: 'not this player' });
      }
      if (request.method === 'PUT' && what === 'players' && sub === 'name') {
        if (me !== id) return send(401, { error: 'not this player' });
        const name = JSON.parse(text || '{}').name;
        table.names.set(id, name);
        table.named.push(name);
        return send(200, { playerId: id, name });
      }
      if (what === 'rounds') return send(404, { error: 'no tickets here' });
      if (what === 'leaderboards' && id === 'scores') {
        if (request.method === 'PUT') return send(200, { playerId: player, score: 0 });
        return send(200, { entry: null, count: 0 });
      }
      if (what === 'leaderboards' && kBoards.includes(id) && sub === 'scores' && !player) {
        const rows = ranked(table.boards[id]);
        const base = { count: rows.length, period: kPeriods[id] };
        if (url.searchParams.get('around') === 'me') {
          const n = Number(url.searchParams.get('n') ?? 5);
          table.reads.push(`${id} around ${n}`);
          const mine = rows.find((r) => r.playerId === me);
          const entries = mine ? rows.filter((r) => Math.abs(r.rank - mine.rank) <= n) : [];
          return send(200, { ...base, entries, me: mine ?? null });
        }
        table.reads.push(id);
        return send(200, { ...base, entries: rows.slice(0, Number(url.searchParams.get('limit') ?? 100)) });
      }
      return send(404, { error: 'no such path' });
    });
  });
  await new Promise((done) => server.listen(port, '127.0.0.1', done));
  return {
    table,
    url: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((done) => { server.closeAllConnections?.(); server.close(done); }),
  };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const server = await startBoardsServer({
    port: Number(process.argv[2] ?? 0),
    boards: { daily: players(400), weekly: players(60, 90000), best: [] },
  });
  server.table.placeNext({ daily: 250, weekly: 7 });
  console.log(`boards served on ${server.url}`);
}

// Serves a built page folder on 127.0.0.1 (files only, inside the folder), for `make play-web`
// and the browser test. PORT picks the port (default: a free one). `folder` may be a function
// answering the folder for each request (a test that puts a new build in place). `served`
// (optional) hears the path, size and request of every file sent, for the benchmark's count of
// what a visit loads and the test of how a new version is fetched.
import { createServer } from 'node:http';
import { open } from 'node:fs/promises';
import { extname, resolve, sep } from 'node:path';
import { pathToFileURL } from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm', '.ttf': 'font/ttf', '.png': 'image/png',
  '.webmanifest': 'application/manifest+json', '.txt': 'text/plain; charset=utf-8',
};

// Answers the file under `root` that a request path names, or null.
function fileFor(root, urlPath) {
  let path;
  try {
    path = decodeURIComponent(new URL(urlPath, 'http://host').pathname);
  } catch {
    return null;
  }
  if (path.endsWith('/')) path += 'index.html';
  const file = resolve(root, '.' + path);
  return file.startsWith(root + sep) ? file : null;
}

export function serve(folder, port = 0, served = null) {
  const rootOf = typeof folder === 'function' ? () => resolve(folder()) : () => resolve(folder);
  const server = createServer(async (request, response) => {
    const root = rootOf();
    const file = fileFor(root, request.url);
    const handle = file && (request.method === 'GET' || request.method === 'HEAD')
      ? await open(file, 'r').catch(() => null) : null;
    const info = handle && await handle.stat();
    if (!info || !info.isFile()) {
      await handle?.close();
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
      return;
    }
    response.writeHead(200, {
      'Content-Type': kTypes[extname(file)] || 'application/octet-stream',
      'Content-Length': info.size, 'Cache-Control': 'no-cache',
    });
    if (request.method === 'HEAD') {
      await handle.close();
      response.end();
      return;
    }
    served?.(file.slice(root.length + 1), info.size, request);
    handle.createReadStream().pipe(response);
  });
  return new Promise((done) => {
    server.listen(port, '127.0.0.1', () => done(server));
  });
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const folder = process.argv[2] || 'build/web';
  const server = await serve(folder, Number(process.env.PORT || 0));
  console.log(`Block Puzzle: http://127.0.0.1:${server.address().port}/ (Ctrl+C stops)`);
}

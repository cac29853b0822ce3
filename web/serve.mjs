// A static file server for BUILD/web on the loopback address only.
//   node web/serve.mjs DIR [PORT]      (PORT 0 picks a free one; default 8000)
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { extname, join, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm",
  ".png": "image/png",
  ".json": "application/json",
};

// Maps a request path into root, or null for anything that would leave it.
export function resolveRequest(root, urlPath) {
  let path;
  try {
    path = decodeURIComponent(new URL(urlPath, "http://x").pathname);
  } catch {
    return null;
  }
  if (path.includes("\0")) return null;
  if (path.endsWith("/")) path += "index.html";
  const full = resolve(root, "." + path);
  return full === root || full.startsWith(root + sep) ? full : null;
}

export function startServer(dir, port = 0, host = "127.0.0.1") {
  const root = resolve(dir);
  const server = createServer(async (req, res) => {
    const file = req.method === "GET" || req.method === "HEAD" ? resolveRequest(root, req.url) : null;
    if (file === null) {
      res.writeHead(req.method === "GET" || req.method === "HEAD" ? 403 : 405).end();
      return;
    }
    try {
      if (!(await stat(file)).isFile()) throw new Error("not a file");
      const body = await readFile(file);
      res.writeHead(200, {
        "Content-Type": types[extname(file)] ?? "application/octet-stream",
        "Content-Length": body.length,
        "Cache-Control": "no-cache",
      });
      res.end(req.method === "HEAD" ? undefined : body);
    } catch {
      res.writeHead(404).end();
    }
  });
  return new Promise((ok, fail) => {
    server.once("error", fail);
    server.listen(port, host, () => ok({ server, url: `http://${host}:${server.address().port}/` }));
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const dir = process.argv[2] ?? "build/web";
  const port = Number(process.argv[3] ?? process.env.PORT ?? 8000);
  try {
    await stat(join(dir, "index.html"));
  } catch {
    console.error(`serve: ${dir}/index.html is missing (make web builds it)`);
    process.exit(1);
  }
  startServer(dir, port).then(({ url }) => console.log(`Serving ${resolve(dir)} at ${url} (Ctrl+C ends)`),
    (e) => { console.error(`serve: ${e.message}`); process.exit(1); });
}

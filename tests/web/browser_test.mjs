// The browser build in a real browser: starts herdhop-server with the web build on loopback,
// opens the page in the system's headless chromium at a phone's size with touch, and checks that
// the lobby comes up, that a tap starts a run whose distance grows, that the picture is not
// blank, that no console error appears, and that the run's result reaches the server's database.
// Prints the figures (download sizes, time to the lobby, frames per second and frame CPU time)
// and writes screenshots to --out.
//
//   node tests/web/browser_test.mjs --server build/ci/apps/herdhop-server --web build/web/web --out DIR
//
// Exit status: 0 passed, 1 failed, 77 could not run here (the reason is printed).
import {spawn, execFileSync} from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import {createRequire} from "node:module";
import {fileURLToPath} from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
export const SKIP = 77;

export function parseArgs(argv) {
  const args = {};
  for (let i = 0; i < argv.length; ++i) {
    if (!argv[i].startsWith("--")) throw new Error(`unexpected argument ${argv[i]}`);
    args[argv[i].slice(2)] = argv[i + 1];
    ++i;
  }
  return args;
}

export function skip(why) {
  console.log(`SKIPPED: ${why}`);
  process.exit(SKIP);
}

export function fail(why) {
  console.log(`FAILED: ${why}`);
  process.exitCode = 1;
}

// Finds what the test needs, or skips with the reason.
export function prerequisites(args) {
  const require = createRequire(path.join(here, "package.json"));
  let playwright;
  try {
    playwright = require("playwright-core");
  } catch {
    skip(`playwright-core is not installed in ${here} (scripts/deps.sh installs it with npm)`);
  }
  const chromium = args.chromium || process.env.HERDHOP_CHROMIUM ||
    ["/usr/bin/chromium", "/usr/bin/chromium-browser", "/usr/bin/google-chrome"].find((p) => fs.existsSync(p));
  if (!chromium) skip("no chromium found (scripts/deps.sh installs Debian's chromium; or set HERDHOP_CHROMIUM)");
  if (!args.web || !fs.existsSync(path.join(args.web, "index.html")) || !fs.existsSync(path.join(args.web, "herdhop.wasm"))) {
    skip(`the web build is not in ${args.web} (build it: cmake --preset web && cmake --build --preset web)`);
  }
  if (!args.server || !fs.existsSync(args.server)) skip(`no herdhop-server at ${args.server}`);
  return {playwright, chromium};
}

// Starts herdhop-server on a free loopback port with a database in a fresh folder.
export async function startServer(exe, webDir, extra = []) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "herdhop-web-"));
  const db = path.join(dir, "server.db");
  const child = spawn(exe, ["--listen", "127.0.0.1:0", "--db", db, "--web", webDir, "--access-log",
    path.join(dir, "access.log"), ...extra], {stdio: ["ignore", "ignore", "pipe"]});
  let stderr = "";
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`herdhop-server did not start: ${stderr}`)), 15000);
    child.stderr.on("data", (d) => {
      stderr += d;
      const m = /listening on ([^ ]+):(\d+)/.exec(stderr);
      if (m) { clearTimeout(timer); resolve(`http://127.0.0.1:${m[2]}/`); }
    });
    child.on("exit", (code) => { clearTimeout(timer); reject(new Error(`herdhop-server exited (${code}): ${stderr}`)); });
  });
  return {
    url, db, dir,
    async stop() {
      child.kill("SIGTERM");
      await new Promise((r) => child.once("exit", r));
      fs.rmSync(dir, {recursive: true, force: true});
    },
  };
}

export async function launch(playwright, chromium) {
  const args = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist",
    "--autoplay-policy=no-user-gesture-required"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");  // chromium refuses root otherwise
  return playwright.chromium.launch({executablePath: chromium, headless: true, args});
}

// A phone: 390 x 844 CSS pixels at 2 device pixels each, with touch.
export const phone = {viewport: {width: 390, height: 844}, deviceScaleFactor: 2, isMobile: true, hasTouch: true};

export async function dump(page) { return page.evaluate(() => window.herdhop.dump()); }

export async function waitFor(page, what, pred, timeoutMs) {
  const until = Date.now() + timeoutMs;
  let last = null;
  for (;;) {
    const error = await page.evaluate(() => window.herdhop.error);
    if (error) throw new Error(`the page says: ${error}`);
    last = await dump(page);
    if (last && pred(last)) return last;
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}; last state: ${JSON.stringify(last && {game: last.game, rider: last.rider, scenes: last.scenes})}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// How many different colours the canvas shows (a blank or single-colour picture has one or two).
async function canvasColours(page) {
  return page.evaluate(() => {
    const src = document.getElementById("canvas");
    const c = document.createElement("canvas");
    c.width = 90; c.height = 160;
    const g = c.getContext("2d");
    g.drawImage(src, 0, 0, c.width, c.height);
    const px = g.getImageData(0, 0, c.width, c.height).data;
    const seen = new Set();
    for (let i = 0; i < px.length; i += 4) seen.add((px[i] >> 3) << 10 | (px[i + 1] >> 3) << 5 | (px[i + 2] >> 3));
    return seen.size;
  });
}

function sizes(webDir) {
  const out = {};
  for (const f of ["herdhop.wasm", "herdhop.js", "herdhop.data", "index.html"]) {
    const raw = fs.statSync(path.join(webDir, f)).size;
    const gz = fs.existsSync(path.join(webDir, f + ".gz")) ? fs.statSync(path.join(webDir, f + ".gz")).size : null;
    out[f] = {raw, gzip: gz};
  }
  return out;
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const {playwright, chromium} = prerequisites(args);
  const out = args.out || fs.mkdtempSync(path.join(os.tmpdir(), "herdhop-shots-"));
  fs.mkdirSync(out, {recursive: true});
  const server = await startServer(args.server, args.web);
  const browser = await launch(playwright, chromium);
  const problems = [];
  try {
    const context = await browser.newContext(phone);
    const page = await context.newPage();
    page.on("console", (m) => { if (m.type() === "error") problems.push(`console error: ${m.text()}`); });
    page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
    page.on("requestfailed", (r) => problems.push(`request failed: ${r.url()} ${r.failure() && r.failure().errorText}`));

    // The page and its files, as a browser gets them.
    const wasm = await fetch(server.url + "herdhop.wasm", {headers: {"Accept-Encoding": "gzip"}});
    if (wasm.headers.get("content-type") !== "application/wasm") problems.push(`herdhop.wasm is served as ${wasm.headers.get("content-type")}`);
    if (wasm.headers.get("content-encoding") !== "gzip") problems.push("herdhop.wasm is not sent gzip-compressed to a browser that accepts it");

    await page.goto(server.url + "?device=browser-test-" + process.pid);
    const lobby = await waitFor(page, "the lobby", (d) => d.game && d.game.loadComplete && d.game.stateIndex === 0 &&
      d.scenes.includes("scLobby"), 60000);
    const toLobbyMs = await page.evaluate(() => performance.now() - window.herdhop.opened);
    await page.waitForTimeout(500);
    await page.screenshot({path: path.join(out, "lobby.png")});
    const lobbyColours = await canvasColours(page);
    if (lobbyColours < 16) problems.push(`the lobby's picture looks blank (${lobbyColours} colours)`);
    const userCode = lobby.user && lobby.user.User_Code;

    // A new player names themself first: a tap on the name field opens the page's text field (a
    // phone's keyboard), the typing goes to the game, Enter sends the name to the server.
    const toPage = (x, y) => {
      const w = Math.min(phone.viewport.width, phone.viewport.height * 9 / 16);
      return [phone.viewport.width / 2 + x * w / 720, phone.viewport.height / 2 - y * w / 720];
    };
    // The lobby opens under its title: a tap anywhere closes it.
    let opened = lobby;
    if (lobby.lobby && lobby.lobby.title) {
      await page.touchscreen.tap(...toPage(0, 0));
      opened = await waitFor(page, "the title to close", (d) => !d.lobby.title, 10000);
    }
    if ((opened.lobby && opened.lobby.nickPanel) || (opened.user && opened.user.User_nick === "dummy")) {
      await page.touchscreen.tap(...toPage(0, 80));
      await page.waitForFunction(() => document.activeElement && document.activeElement.id === "herdhop-text", null, {timeout: 10000});
      await page.keyboard.type("Phone" + (process.pid % 10000));
      await page.keyboard.press("Enter");
      await waitFor(page, "the nickname to be taken", (d) => d.user.User_nick !== "dummy", 20000);
      await page.waitForTimeout(500);
    }

    // A first start's login bonus is collected with the panel's button.
    const named = await dump(page);
    if (named.lobby && named.lobby.bonusPanel) {
      await page.touchscreen.tap(...toPage(0, -160));
      await waitFor(page, "the bonus panel to close", (d) => !d.lobby.bonusPanel, 10000);
    }

    // A tap in the middle of the picture starts the run (or the first-run tutorial, whose pages
    // are tapped through): the first finger drives the game.
    const tapCentre = () => page.touchscreen.tap(phone.viewport.width / 2, phone.viewport.height / 2);
    let running = null;
    for (let i = 0; i < 12 && !running; ++i) {
      await tapCentre();
      await page.waitForTimeout(400);
      const d = await dump(page);
      if (d.rider.isRun && d.game.stateIndex === 1) running = d;
    }
    if (!running) throw new Error("no run started after the taps");
    await page.evaluate(() => window.herdhop.resetStats());
    const d0 = await dump(page);
    await page.waitForTimeout(1500);
    const d1 = await dump(page);
    await page.screenshot({path: path.join(out, "run.png")});
    if (!(d1.rider.moveDistance > d0.rider.moveDistance)) {
      problems.push(`the run's distance does not grow (${d0.rider.moveDistance} then ${d1.rider.moveDistance})`);
    }
    const runColours = await canvasColours(page);
    if (runColours < 16) problems.push(`the run's picture looks blank (${runColours} colours)`);

    // Let the run go on without steering until the rider dies; tutorial pages that open on the way
    // are tapped away, and the continue panel is declined with the browser's back (a phone's back
    // key), as is the result panel after it: leaving that reports the run to the server.
    let backs = 0;
    const over = await waitFor(page, "the run's end", (d) => {
      if (d.game.stateIndex === 5) tapCentre().catch(() => {});
      if (d.game.stateIndex === 3 && backs++ % 20 === 0) page.goBack().catch(() => {});
      return d.game.stateIndex === 4;
    }, 60000);
    const stats = await page.evaluate(() => window.herdhop.stats());
    await page.screenshot({path: path.join(out, "result.png")});
    await page.goBack();
    await waitFor(page, "the lobby after the run", (d) => d.game.stateIndex === 0 &&
      d.sent && d.sent.some((s) => s.command === "Game_Clear"), 30000);
    await page.waitForTimeout(500);

    const score = Math.floor(over.rider.moveDistance);
    const rows = execFileSync("sqlite3", [server.db,
      `SELECT r.score FROM runs r JOIN accounts a ON a.id = r.account_id WHERE a.user_code = '${String(userCode).replace(/'/g, "''")}'`]).toString().trim();
    if (rows === "") problems.push(`no run of ${userCode} in the server's database`);
    else console.log(`the server stored the run: score ${rows} (the page showed ${score} m)`);

    const figures = {
      download: sizes(args.web),
      openToLobbyMs: Math.round(toLobbyMs),
      run: {frames: stats.frames, fps: stats.intervalMs.count ? 1000 / stats.intervalMs.mean : null,
            frameCpuMs: stats.cpuMs, frameIntervalMs: stats.intervalMs},
      screenshots: out,
    };
    console.log("figures: " + JSON.stringify(figures));
  } catch (e) {
    problems.push(e.message);
  } finally {
    await browser.close();
    await server.stop();
  }
  if (problems.length) {
    for (const p of problems) fail(p);
  } else {
    console.log("1 passed, 0 failed");
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  main().catch((e) => { fail(e.stack || String(e)); });
}

// One simulation: the same seed, clock and input script give the same run in the browser build
// and in the native headless client. The reference bot plays one run headless and its input is
// recorded as a script (--record); the script is then played headless and in the page (with its
// headless-style fixed 1/60 s frames, `fixed=1`), both from a player who has seen the tutorials,
// and the rider's distance, coins, jumps and position are compared after the same frames.
//
//   node tests/web/determinism_test.mjs --server .../herdhop-server --client .../herdhop
//        --web build/web/web [--frames N] [--seed 7] [--out DIR]
//
// Exit status: 0 the same, 1 different (the differences are printed), 77 could not run here.
import {execFileSync} from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import {parseArgs, prerequisites, skip, fail, startServer, launch, phone} from "./browser_test.mjs";

const compared = ["moveDistance", "getCoinCount", "totalJumpCount", "isGameOver", "x", "y", "z"];

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const {playwright, chromium} = prerequisites(args);
  if (!args.client || !fs.existsSync(args.client)) skip(`no herdhop client at ${args.client}`);
  const seed = Number(args.seed || 7);
  const now = "2026-01-05 12:00:00";
  const device = "determinism-device";
  const prefs = {onTutoPrefs_Drag: 1, onTutoPrefs_Lion: 1, onTutoPrefs_Eagle: 1, onTutoPrefs_WindEffect: 1};
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "herdhop-det-"));
  const common = ["--headless", "--seed", String(seed), "--device-id", device, "--now", now];

  // The bot's run, its input recorded.
  const scriptPath = path.join(work, "bot.script");
  const botDump = path.join(work, "bot.json");
  const report = JSON.parse(execFileSync(args.client, [...common, "--bot", "--runs", "1", "--data-dir",
    path.join(work, "bot"), "--record", scriptPath, "--dump", botDump]).toString().trim().split("\n").pop());
  const script = fs.readFileSync(scriptPath, "utf8");
  const frames = Number(args.frames || JSON.parse(fs.readFileSync(botDump, "utf8")).frame);

  // The script headless, against its embedded server.
  const data = path.join(work, "replay");
  fs.mkdirSync(data);
  fs.writeFileSync(path.join(data, "prefs.json"), JSON.stringify(prefs));
  const native = JSON.parse(execFileSync(args.client, [...common, "--data-dir", data, "--script", scriptPath,
    "--frames", String(frames), "--dump", "-"], {maxBuffer: 64 << 20}).toString());
  fs.rmSync(work, {recursive: true, force: true});

  // In the browser, against herdhop-server.
  const server = await startServer(args.server, args.web);
  const browser = await launch(playwright, chromium);
  let web;
  try {
    // A small picture: the software renderer then keeps up with the animation frames, and the
    // simulation does not depend on the picture's size.
    const page = await (await browser.newContext({...phone, viewport: {width: 180, height: 320}, deviceScaleFactor: 1})).newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(e.message));
    const q = new URLSearchParams({seed: String(seed), device, now, fixed: "1", frames: String(frames), script,
      prefs: JSON.stringify(prefs)});
    await page.goto(server.url + "#" + q.toString());  // after '#': the script is too long for a request line
    const until = Date.now() + 140000;
    while (!(await page.evaluate(() => window.herdhop.stopped || window.herdhop.error))) {
      if (Date.now() > until) throw new Error("the page did not finish its frames in time");
      await new Promise((r) => setTimeout(r, 200));
    }
    const error = await page.evaluate(() => window.herdhop.error);
    if (error) throw new Error(`the page says: ${error}`);
    if (errors.length) throw new Error(`page errors: ${errors.join("; ")}`);
    web = await page.evaluate(() => window.herdhop.dump());
  } finally {
    await browser.close();
    await server.stop();
  }

  const rows = compared.map((k) => ({key: k, headless: native.rider[k], browser: web.rider[k]}));
  const out = {frames: [native.frame, web.frame], seed, bot: report, rider: rows};
  if (args.out) {
    fs.mkdirSync(args.out, {recursive: true});
    fs.writeFileSync(path.join(args.out, "determinism.json"), JSON.stringify({native, web}, null, 1));
  }
  console.log("compared: " + JSON.stringify(out));
  let same = native.frame === web.frame;
  if (!same) fail(`frames differ: headless ${native.frame}, browser ${web.frame}`);
  for (const r of rows) {
    if (r.headless !== r.browser) {
      same = false;
      fail(`${r.key}: headless ${r.headless}, browser ${r.browser}`);
    }
  }
  if (native.rider.moveDistance === 0) {
    same = false;
    fail("the script played no run (distance 0): the comparison would prove nothing");
  }
  if (args.frames === undefined && (native.rider.moveDistance !== report.distance || native.rider.getCoinCount !== report.coins)) {
    same = false;
    fail(`the recorded script does not replay the bot's run headless: ${report.distance} m and ${report.coins} coins, replayed ${native.rider.moveDistance} m and ${native.rider.getCoinCount}`);
  }
  if (same) console.log("1 passed, 0 failed");
}

main().catch((e) => { fail(e.stack || String(e)); });

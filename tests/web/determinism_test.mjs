// One simulation: the same seed, clock and input script give the same run in the browser build
// and in the native headless client. Plays determinism.script in both (the page with its
// headless-style fixed 1/60 s frames, `fixed=1`) and compares the rider's distance, coins,
// jumps and position after the same number of frames.
//
//   node tests/web/determinism_test.mjs --server .../herdhop-server --client .../herdhop
//        --web build/web/web --script tests/web/determinism.script [--frames 1500] [--seed 7]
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
  const script = fs.readFileSync(args.script, "utf8");
  const frames = Number(args.frames || 1500);
  const seed = Number(args.seed || 7);
  const now = "2026-01-05 12:00:00";
  const device = "determinism-device";

  // Headless, against its embedded server.
  const data = fs.mkdtempSync(path.join(os.tmpdir(), "herdhop-det-"));
  const native = JSON.parse(execFileSync(args.client, ["--headless", "--data-dir", data, "--seed", String(seed),
    "--device-id", device, "--now", now, "--script", args.script, "--frames", String(frames), "--dump", "-"],
    {maxBuffer: 64 << 20}).toString());
  fs.rmSync(data, {recursive: true, force: true});

  // In the browser, against herdhop-server.
  const server = await startServer(args.server, args.web);
  const browser = await launch(playwright, chromium);
  let web;
  try {
    const page = await (await browser.newContext(phone)).newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(e.message));
    const q = new URLSearchParams({seed: String(seed), device, now, fixed: "1", frames: String(frames), script});
    await page.goto(server.url + "?" + q.toString());
    const until = Date.now() + 150000;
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
  const out = {frames: [native.frame, web.frame], seed, rider: rows};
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
  if (same) console.log("1 passed, 0 failed");
}

main().catch((e) => { fail(e.stack || String(e)); });

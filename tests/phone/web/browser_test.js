// Two phones in headless Chromium against the real program on loopback: each opens the
// page, joins a station, sees the ③②① count; the first presses and sees "won", the second
// presses after it and sees "too late".
"use strict";
const { spawn } = require("child_process");
const puppeteer = require("puppeteer-core");

const [quizmara, home, port] = process.argv.slice(2);
const WAIT = { timeout: 60000 };
const pageLog = []; // the pages' own messages and errors, shown when something fails
const pages = [];

function fail(message) {
  console.error("phone browser test: " + message);
  process.exitCode = 1;
}

let step = "starting";
async function phase(page, want) {
  step = `waiting for "${want}"`;
  await page.waitForFunction((w) => document.body.dataset.phase === w, WAIT, want);
}

async function join(browser, url, station) {
  const context = await browser.createBrowserContext(); // its own storage: its own token
  const page = await context.newPage();
  pages.push([station, page]);
  page.on("console", (m) => pageLog.push(`[station ${station}] ${m.text()}`));
  page.on("pageerror", (e) => pageLog.push(`[station ${station}] error: ${e.message}`));
  await page.goto(url);
  // Every phase the page shows, with its words, as it shows them.
  await page.evaluate(() => {
    window.seen = [];
    new MutationObserver(() => window.seen.push(document.body.dataset.phase + ":" +
      document.getElementById("phase").textContent))
      .observe(document.body, { attributes: true, attributeFilter: ["data-phase"] });
  });
  await page.waitForSelector(`#pick option[value="${station}"]`, WAIT);
  await page.select("#pick", String(station));
  await page.click("#join");
  step = `joining station ${station}`;
  await page.waitForFunction(() => window.seen.some((s) => s.startsWith("waiting:")), WAIT);
  const shown = await page.$eval("#station", (e) => e.textContent);
  if (!shown.includes(String(station))) fail(`station ${station} shows "${shown}"`);
  return page;
}

async function main() {
  const program = spawn(quizmara, ["--home", home, "--bank", "常识竞赛.txt", "--open-tile", "1",
    "--phone-buzzers", "--phone-port", port, "--phone-code", "4321", "--phone-arm", "2"],
  { env: { ...process.env, QT_QPA_PLATFORM: "offscreen" }, stdio: ["ignore", "pipe", "inherit"] });
  let browser;
  try {
    const url = await new Promise((resolve, reject) => {
      let out = "";
      program.stdout.on("data", (d) => {
        out += d;
        const m = out.match(/phone buzzers: (\S+)/);
        if (m) resolve(m[1]);
      });
      program.on("exit", (code) => reject(new Error("the program ended: " + code)));
      setTimeout(() => reject(new Error("no address printed")), 60000);
    });
    const local = `http://127.0.0.1:${port}/?code=4321`;
    if (!url.endsWith(`:${port}/?code=4321`)) fail("printed address " + url);
    browser = await puppeteer.launch({ executablePath: "/usr/bin/chromium", headless: true,
      args: ["--no-sandbox", "--disable-gpu"] });
    const first = await join(browser, local, 3);
    const second = await join(browser, local, 7);
    // Both joined: the program arms the buzz-in.
    step = "waiting for the count";
    for (const page of [first, second]) {
      await page.waitForFunction(() => window.seen.some((s) => s.startsWith("open:")), WAIT);
      const seen = await page.evaluate(() => window.seen);
      for (const digit of ["③", "②", "①"])
        if (!seen.includes("count:" + digit)) fail(`the count ${digit} not seen: ${seen}`);
    }
    await first.click("#buzz");
    await phase(first, "won");
    await phase(second, "decided");
    await second.click("#buzz");
    await phase(second, "too_late");
    console.log("phone browser test: joined, counted, won, too late");
  } catch (e) {
    fail(`${step}: ${e.message}`);
    for (const line of pageLog) console.error("  " + line);
    for (const [station, page] of pages) {
      const seen = await page.evaluate(() => [document.body.dataset.phase,
        document.getElementById("phase").textContent, document.getElementById("note").textContent,
        window.seen]);
      console.error(`  [station ${station}] shows ${JSON.stringify(seen)}`);
    }
  } finally {
    if (browser) await browser.close();
    program.kill("SIGTERM");
  }
}

main();

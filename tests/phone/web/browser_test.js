// Two phones in headless Chromium against the real program on loopback: each opens the
// page, joins a station, sees the ③②① count; the first presses and sees "won", the second
// presses after it and sees "too late".
"use strict";
const { spawn } = require("child_process");
const puppeteer = require("puppeteer-core");

const [quizmara, home, port] = process.argv.slice(2);
const WAIT = { timeout: 60000 };

function fail(message) {
  console.error("phone browser test: " + message);
  process.exitCode = 1;
}

async function phase(page, want) {
  await page.waitForFunction((w) => document.body.dataset.phase === w, WAIT, want);
}

async function join(browser, url, station) {
  const context = await browser.createBrowserContext(); // its own storage: its own token
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForSelector(`#pick option[value="${station}"]`, WAIT);
  await page.select("#pick", String(station));
  await page.click("#join");
  await phase(page, "waiting");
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
    for (const page of [first, second]) {
      await page.waitForFunction(() => ["③", "②", "①"].includes(document.getElementById("phase").textContent), WAIT);
    }
    await phase(first, "open");
    await first.click("#buzz");
    await phase(first, "won");
    await phase(second, "decided");
    await second.click("#buzz");
    await phase(second, "too_late");
    console.log("phone browser test: joined, counted, won, too late");
  } catch (e) {
    fail(e.message);
  } finally {
    if (browser) await browser.close();
    program.kill("SIGTERM");
  }
}

main();

// Two phones in headless Chromium against the real program on loopback: each opens the
// page, joins a station, sees the ③②① count; the first presses and sees "won", the second
// presses after it and sees "too late". Then the page's other states, each on a phone's
// screen (390×844) and kept as a screenshot: a late joiner's form (the form alone), a wrong
// code and the join after it (the refusal gone), and the program gone (offline, plainly,
// with no stale round trip, and a tap that says it did not count).
"use strict";
const { spawn } = require("child_process");
const puppeteer = require("puppeteer-core");

const [quizmara, home, port, shots] = process.argv.slice(2);
const path = require("path");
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
  await page.setViewport({ width: 390, height: 844 });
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
    // A phone that opens the page first and stays on its form while the others play.
    step = "a phone on its form";
    const context = await browser.createBrowserContext();
    const late = await context.newPage();
    await late.setViewport({ width: 390, height: 844 });
    pages.push([9, late]);
    await late.goto(local);
    await late.waitForSelector('#pick option[value="9"]', WAIT);
    await late.evaluate(() => {
      window.seen = [];
      new MutationObserver(() => window.seen.push(document.body.dataset.phase + ":" +
        document.getElementById("phase").textContent))
        .observe(document.body, { attributes: true, attributeFilter: ["data-phase"] });
    });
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

    const shown = (page) => page.evaluate(() => ({
      phase: document.body.dataset.phase,
      text: document.getElementById("phase").textContent,
      note: document.getElementById("note").textContent,
      form: !document.getElementById("form").classList.contains("hidden"),
      buzz: !document.getElementById("buzz").classList.contains("hidden"),
      background: getComputedStyle(document.body).backgroundColor,
    }));
    const shot = async (page, name) => {
      if (shots) await page.screenshot({ path: path.join(shots, name + ".png") });
    };

    // The phone on its form all along: the form, and nothing of the buzz-in it saw go by.
    step = "a late joiner's form";
    let s = await shown(late);
    const lateSeen = await late.evaluate(() => window.seen);
    if (lateSeen.some((x) => !x.startsWith("join:")))
      fail(`the form showed the buzz-in: ${lateSeen}`);
    if (!s.form || s.buzz) fail(`the late joiner shows form ${s.form}, button ${s.buzz}`);
    if (s.phase !== "join" || /抢答成功|③|②|①/.test(s.text))
      fail(`the late joiner's form shows the buzz-in: ${JSON.stringify(s)}`);
    await shot(late, "form");

    // A wrong code is said so; the join after it clears it.
    step = "a wrong code";
    await late.$eval("#code", (e) => { e.value = "0000"; });
    await late.select("#pick", "9");
    await late.click("#join");
    await late.waitForFunction(() => document.getElementById("note").textContent !== "", WAIT);
    s = await shown(late);
    if (s.note !== "加入码不对") fail(`a wrong code shows "${s.note}"`);
    await shot(late, "wrong-code");
    step = "joining after a wrong code";
    await late.$eval("#code", (e) => { e.value = "4321"; });
    await late.select("#pick", "9");
    await late.click("#join");
    // Joined: its station shown, then whatever the buzz-in is at.
    await late.waitForFunction(() => document.getElementById("station").textContent.includes("9"),
      WAIT);
    s = await shown(late);
    if (s.form || !s.buzz) fail(`joined, the page shows form ${s.form}, button ${s.buzz}`);
    if (s.note.includes("加入码不对")) fail(`the refusal stays after joining: "${s.note}"`);
    await shot(late, "joined");

    // The program goes: every page offline, plainly, and a tap says it did not count.
    step = "a round trip measured";
    await first.waitForFunction(() => document.getElementById("note").textContent.includes("网络往返"),
      WAIT);
    const waiting = await shown(first);
    step = "offline";
    program.kill("SIGTERM");
    await phase(first, "offline");
    s = await shown(first);
    if (s.text !== "连接中断，正在重连") fail(`offline shows "${s.text}"`);
    if (s.note !== "") fail(`offline keeps the note "${s.note}"`);
    if (s.background === waiting.background)
      fail(`offline looks like waiting: ${s.background}`);
    await shot(first, "offline");
    step = "a tap while offline";
    await first.click("#buzz");
    s = await shown(first);
    if (!s.note.includes("无效")) fail(`a tap while offline shows "${s.note}"`);
    await shot(first, "offline-tap");
    console.log("phone browser test: late joiner's form, wrong code cleared, offline, tap offline");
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

// Drives the remote's page in a headless Chromium against a running test server. Prints one
// line "RESULT " + JSON: {skip: reason} when Chromium cannot start, else {checks: [...]} where
// each check is {name, ok, detail}. The server side (commands received) is checked by the caller.
"use strict";
const path = require("path");

const [modulesDir, base, chromiumPath, profileDir, shotDir, oneTimeKey] = process.argv.slice(2);
const checks = [];
const check = (name, ok, detail) => checks.push({ name, ok: !!ok, detail: detail === undefined ? "" : String(detail) });
const finish = (result) => { process.stdout.write("RESULT " + JSON.stringify(result) + "\n"); };

// Requests go to 127.0.0.1 only: no proxy may stand between.
for (const k of ["http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"])
  delete process.env[k];

(async () => {
  const { chromium } = require(path.join(modulesDir, "playwright-core"));
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--no-proxy-server"];
  if (typeof process.getuid === "function" && process.getuid() === 0)
    args.push("--no-sandbox");

  let context;
  try {
    context = await chromium.launchPersistentContext(profileDir, {
      executablePath: chromiumPath, headless: true, args, env: process.env, timeout: 30000,
      viewport: { width: 900, height: 700 },
    });
  } catch (e) {
    finish({ skip: "Chromium cannot start: " + String(e && e.message || e).split("\n")[0] });
    return;
  }

  try {
    const page = context.pages()[0] || await context.newPage();
    const dialogs = [];
    page.on("dialog", (d) => { dialogs.push(d.message()); d.dismiss().catch(() => {}); });
    const requests = [];
    page.on("request", (r) => requests.push(r.url()));
    const until = async (fn, ms) => {
      const end = Date.now() + (ms || 5000);
      while (Date.now() < end) { if (fn()) return true; await new Promise((r) => setTimeout(r, 50)); }
      return fn();
    };
    const wait = (fn, arg, ms) => page.waitForFunction(fn, arg, { timeout: ms || 10000 }).then(() => true, () => false);

    // Login through the address; the PIN leaves the address bar.
    await page.goto(base + "/?pin=4321");
    check("strips drawn after ?pin= login", await wait(() => document.querySelectorAll(".st").length === 4));
    check("address back to /", await page.evaluate(() => location.pathname + location.search) === "/",
          await page.evaluate(() => location.href));
    const stored = await page.evaluate(() => localStorage.getItem("vxt"));
    check("token stored under vxt", /^[0-9a-f]{1,32}$/.test(stored || ""), stored);
    check("title", await page.title() === "Velmo Vorid Remote", await page.title());

    // Names from the state are text, never markup.
    const names = await page.$$eval(".nm", (els) => els.map((e) => e.textContent));
    check("channel names literal", names[1] === "2 <img src=x onerror=alert(1)>", JSON.stringify(names));
    check("first and master names", names[0] === "1 Vokal" && names[3] === "MASTER", JSON.stringify(names));
    const options = await page.$$eval("select option", (els) => els.map((e) => e.textContent));
    check("scene entries literal", options.length === 2 && options[1] === "2. <b>Scene</b>", JSON.stringify(options));
    check("no element injected", await page.evaluate(() => document.querySelectorAll("img,b.x,script[src]").length) === 0);
    const border = await page.$$eval(".st", (els) => els.map((e) => getComputedStyle(e).borderTopColor));
    check("strip colours", border[0] === "rgb(255, 0, 0)" && border[1] === "rgb(154, 107, 255)"
                           && border[3] === "rgb(255, 59, 48)", JSON.stringify(border));
    const readouts = await page.$$eval(".st .ro", (els) => els.map((e) => e.textContent));
    check("readouts follow the state", JSON.stringify(readouts) === JSON.stringify(["0.0", "-inf", "+6.0", "-3.5"]),
          JSON.stringify(readouts));
    const meters = await page.$$eval(".mt", (els) => els.map((e) => e.style.height));
    check("meter heights", JSON.stringify(meters) === JSON.stringify(["50%", "0%", "100%", "75%"]), JSON.stringify(meters));
    const pads = await page.$$eval("#pads button", (els) => els.map((e) => e.textContent));
    check("pad labels", JSON.stringify(pads) === JSON.stringify(["Kick", "PAD 2"]), JSON.stringify(pads));

    if (shotDir) await page.screenshot({ path: path.join(shotDir, "remote-console.png"), fullPage: true });
    await page.setViewportSize({ width: 390, height: 800 });
    if (shotDir) await page.screenshot({ path: path.join(shotDir, "remote-console-phone.png"), fullPage: true });
    await page.setViewportSize({ width: 900, height: 700 });

    // Mark the scene selector: a rebuild would replace it.
    await page.evaluate(() => { document.querySelector("select").dataset.mark = "kept"; });

    // Drag the first fader from its thumb to below its bottom.
    const box = await page.locator(".fh input").first().boundingBox();
    const x = box.x + box.width / 2;
    await page.mouse.move(x, box.y + box.height * (1 - 0.78));
    await page.mouse.down();
    for (let i = 1; i <= 10; ++i)
      await page.mouse.move(x, box.y + box.height * (1 - 0.78) + i * (box.height * 0.78 + 30) / 10);
    await page.mouse.up();
    const faderUrls = () => requests.filter((u) => u.includes("/api/do?a=fader"));
    check("fader drag sends a=fader", await until(() => faderUrls().length > 0), JSON.stringify(requests.slice(-3)));
    const last = faderUrls().pop() || "";
    check("fader command pairs in order, token last",
          /\/api\/do\?a=fader&i=0&v=-90\.0&t=[0-9a-f]+$/.test(last), last);
    check("readout -inf at the bottom", await page.locator(".st .ro").first().textContent() === "-inf");

    // The fader law at its fixed points, through the same input event a drag fires.
    for (const [pos, sent, shown] of [[780, "0.0", "0.0"], [1000, "10.0", "+10.0"], [540, "-10.0", "-10.0"]]) {
      await page.evaluate((p) => {
        const f = document.querySelectorAll(".fh input")[2];
        f.value = p;
        f.dispatchEvent(new Event("input"));
      }, pos);
      const url = new RegExp("/api/do\\?a=fader&i=2&v=" + sent.replace(".", "\\.") + "&t=");
      check("fader at " + pos + " sends " + sent, await until(() => requests.some((u) => url.test(u))),
            JSON.stringify(requests.filter((u) => u.includes("i=2")).slice(-2)));
      const text = await page.evaluate(() => document.querySelectorAll(".st .ro")[2].textContent);
      check("fader at " + pos + " shows " + shown, text === shown, text);
    }

    // The owner answers with its own value; the page takes it once the touch has aged, and a
    // change of fader values alone rebuilds nothing.
    check("fader follows the pushed state after the touch",
          await wait(() => document.querySelector(".st .ro").textContent === "-20.0", null, 6000),
          await page.locator(".st .ro").first().textContent());
    check("fader position follows", await page.locator(".fh input").first().inputValue() === "380",
          await page.locator(".fh input").first().inputValue());
    check("no rebuild for a fader value", await page.evaluate(() => document.querySelector("select").dataset.mark) === "kept");

    // A pad button triggers the pad named by the state, not its place in the list.
    await page.locator("#pads button").nth(1).click();
    check("pad command", await until(() => requests.some((u) => /\/api\/do\?a=pad&i=3&t=/.test(u))),
          JSON.stringify(requests.filter((u) => u.includes("a=pad"))));

    // A burst of fader moves and button presses in one go: each button arrives, and the fader
    // ends where the user left it (checked on the server's side by the caller).
    await page.evaluate(() => {
      const f = document.querySelectorAll(".fh input")[3];
      for (let p = 100; p <= 780; p += 34) { f.value = p; f.dispatchEvent(new Event("input")); }
      document.querySelectorAll(".bt")[1].querySelectorAll("button").forEach((b) => b.click());
    });
    check("burst sent", await until(() => requests.some((u) => /a=solo&i=1&t=/.test(u)), 5000));

    // A reload keeps the login through the stored token.
    await page.reload();
    check("reload stays logged in", await wait(() => document.querySelectorAll(".st").length === 4));
    check("no login view after reload", await page.evaluate(() => document.getElementById("login").classList.contains("hide")));

    // The owner replaces the PIN when it gets "retro": the next poll answers 401.
    await page.getByText("RETRO 2m").click();
    check("401 shows the PIN entry", await wait(() => !document.getElementById("login").classList.contains("hide")));
    check("token forgotten", await page.evaluate(() => localStorage.getItem("vxt")) === null);

    // Wrong PIN from the address, then the right one typed into the entry.
    await page.goto(base + "/?pin=0000");
    check("wrong PIN message", await wait(() => document.getElementById("err").textContent === "PIN salah / wrong PIN"));
    if (shotDir) await page.screenshot({ path: path.join(shotDir, "remote-login.png") });

    // Another site's page in the same browser fires wrong logins at the remote: no-cors
    // fetches, images, a form post and a fetch with the page's header (which needs a preflight).
    // None may count, or the phone's address would be locked out for the right PIN just after.
    const http = require("http");
    const attackHtml = `<!DOCTYPE html><body><iframe name="sink"></iframe>
      <form id="f" method="POST" target="sink" action="${base}/api/login?pin=3333"></form><script>
      const t = "${base}/api/login?pin=";
      const image = (src) => new Promise((done) => { const im = new Image(); im.onload = im.onerror = done; im.src = src; });
      (async () => {
        for (const i of [0, 1, 2]) await fetch(t + "000" + i, { mode: "no-cors" }).catch(() => {});
        for (const i of [0, 1, 2]) await image(t + "111" + i);
        await fetch(t + "2222", { headers: { "X-Velmo-Remote": "1" } }).catch(() => {});
        document.querySelector("iframe").onload = () => { document.title = "fired"; };
        document.getElementById("f").submit();
      })();
      </script></body>`;
    const attacker = http.createServer((req, res) => { res.writeHead(200, { "Content-Type": "text/html" }); res.end(attackHtml); });
    await new Promise((ok) => attacker.listen(0, "127.0.0.2", ok));
    try {
      const fired = requests.length;
      await page.goto("http://127.0.0.2:" + attacker.address().port + "/");
      check("cross-site page fired its logins", await wait(() => document.title === "fired"),
            JSON.stringify(requests.slice(fired)));
      check("cross-site logins sent", requests.slice(fired).filter((u) => u.startsWith(base + "/api/login")).length >= 7,
            JSON.stringify(requests.slice(fired)));
    } finally {
      attacker.close();
    }

    await page.goto(base + "/");
    check("PIN entry again", await wait(() => !document.getElementById("login").classList.contains("hide")));
    await page.fill("#pin", "7#7&7+7");
    await page.click("#go");
    check("typed PIN logs in", await wait(() => document.querySelectorAll(".st").length === 4));
    // A PIN with characters that mean something in an address still arrives whole.
    check("login request escaped", requests.some((u) => u.endsWith("/api/login?pin=7%237%267%2B7")),
          JSON.stringify(requests.filter((u) => u.includes("login"))));

    // A one-time key from the address logs in once.
    await page.evaluate(() => localStorage.clear());
    await page.goto(base + "/?k=" + oneTimeKey);
    check("key login draws the console", await wait(() => document.querySelectorAll(".st").length === 4));
    check("key leaves the address", await page.evaluate(() => location.pathname + location.search) === "/");
    check("key login stores a token", /^[0-9a-f]{1,32}$/.test(await page.evaluate(() => localStorage.getItem("vxt")) || ""));
    await page.evaluate(() => localStorage.clear());
    await page.goto(base + "/?k=" + oneTimeKey);
    check("used key is refused", await wait(() => document.getElementById("err").textContent === "PIN salah / wrong PIN"));

    check("no dialog opened", dialogs.length === 0, JSON.stringify(dialogs));
    finish({ checks });
  } catch (e) {
    check("script ran to the end", false, e && e.stack || e);
    finish({ checks });
  } finally {
    await context.close().catch(() => {});
  }
})().catch((e) => { finish({ checks: [{ name: "script", ok: false, detail: String(e && e.stack || e) }] }); });

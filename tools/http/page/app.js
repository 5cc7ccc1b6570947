"use strict";
const $ = (id) => document.getElementById(id);
const kKeptEntries = 200;
// Earlier commands for ↑/↓; the line being typed is kept while recalling.
const sent = [];
let recalled = 0;
let draft = "";
let entries = [];

function add(parent, tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  parent.appendChild(node);
  return node;
}

function load(key) {
  try { return localStorage.getItem(key); } catch { return null; }
}

function save(key, value) {
  try { localStorage.setItem(key, value); } catch { /* full or disabled: the page works without */ }
}

// The page speaks Japanese unless the browser prefers English; a choice made on the page wins.
const kTexts = {
  ja: {
    title: "ZR2 ダイス", language: "言語", system: "ゲーム", room: "ルーム", roomNone: "（なし）",
    nick: "名前", clear: "ログを消す", help: "ヘルプ", results: "結果",
    command: "コマンド", roll: "振る",
    roomNote: "同じルームのプレイヤーは、振ったダイス、カウンタと設定を共有します。このページのアドレスがルームを示します。",
    roomRequired: "このコマンドはルームの設定を変えるため、ルームが必要です。上のルーム欄にルーム名を入れて Enter を押し、" +
                  "↑ と Enter でもう一度送ってください。",
    secret: "シークレット", revealed: "公開済み", critical: "★ クリティカル", fumble: "⚠ ファンブル",
    success: "✓ 成功", failure: "✗ 失敗", latest: "最新", dice: "ダイス: ", sides: (n) => n + "面",
    share: "新しいルームを共有", copied: "新しいルームのアドレスをコピーしました。一緒に遊ぶ人に送ってください:",
    notCopied: "アドレスをコピーできませんでした。選択されたアドレスをコピーして、一緒に遊ぶ人に送ってください:",
    rolledInSecret: (nick) => nick + " がシークレットダイスを振りました", reveal: "ルームに公開する",
    reasons: {
      "unsupported command": "振れないコマンドです。書き方、ダイスの数（1回に1,000個まで）、" +
                             "このルームでボットが止められていないか（bot !dice_on で再開）を確かめてください。",
      "unsupported game system": "このゲームには対応していません。",
      "invalid room": "ルーム名に使えない文字があるか、長すぎます。",
      "invalid nick": "名前に使えない文字があるか、長すぎます。",
      "store unavailable": "ルームの記録に今は書き込めません。少し待ってからもう一度送ってください。",
      "outcome unknown": "ルームへの変更が記録されたか確かめられませんでした。送り直す前にルームの状態を確かめてください。",
      "wrong key": "このシークレットダイスを公開できるのは振った本人だけです。",
      "no such secret roll": "このシークレットダイスはもうルームの記録にありません。",
    },
  },
  en: {
    title: "ZR2 dice", language: "Language", system: "Game system", room: "Room", roomNone: "(none)",
    nick: "Nick", clear: "Clear log", help: "Help", results: "Results",
    command: "Command", roll: "Roll",
    roomNote: "Players in the same room share its counters and settings; the address of this page names the room.",
    roomRequired: "This command changes a room's settings, so it needs a room. Type a room name in the Room field " +
                  "at the top, press Enter, then ↑ and Enter to send it again.",
    secret: "secret", revealed: "revealed", critical: "★ critical", fumble: "⚠ fumble",
    success: "✓ success", failure: "✗ failure", latest: "latest", dice: "dice: ", sides: (n) => "d" + n,
    share: "Share a new room", copied: "The new room's address is copied; send it to the players:",
    notCopied: "The address could not be copied; copy the selected address and send it to the players:",
    rolledInSecret: (nick) => nick + " rolled in secret", reveal: "Show to the room",
    reasons: {},
  },
};
const kLanguage = kTexts[load("language")] ? load("language")
    : (navigator.languages || [navigator.language]).map((tag) => tag.slice(0, 2)).find((tag) => kTexts[tag]) || "ja";
const texts = kTexts[kLanguage];

function reasonText(reason) {
  return texts.reasons[reason] || reason;
}

// Bold marks arrive wrapped in U+0002, as the chat shows them. The total is what follows a line's
// last " = ": it stands out.
function addAnswer(parent, marked) {
  const block = add(parent, "div", "answer");
  marked.split("\n").forEach((line, index) => {
    if (index) block.appendChild(document.createTextNode("\n"));
    const plainLine = line.replaceAll("\u0002", "");
    const equals = plainLine.lastIndexOf(" = ");
    let totalFrom = equals < 0 ? Infinity : equals + 3;
    let target = block;
    let offset = 0;
    line.split("\u0002").forEach((part, partIndex) => {
      const bold = partIndex % 2 === 1;
      while (part) {
        if (offset >= totalFrom && target === block) target = add(block, "strong", "total");
        const cut = offset < totalFrom ? Math.min(part.length, totalFrom - offset) : part.length;
        add(target, bold ? "b" : "span", "", part.slice(0, cut));
        offset += cut;
        part = part.slice(cut);
      }
    });
  });
}

const kJudgements = ["critical", "fumble", "success", "failure"];
// What a roll's answer brings besides its text, kept for its entry.
const kAnswerFields = ["bold_text", "full_text", "rolls", "secret", "success", "failure", "critical", "fumble", "rands"];

function addJudgements(node, badges, judged) {
  for (const flag of kJudgements) {
    if (!judged[flag]) continue;
    node.classList.add(flag);
    add(badges, "span", "badge " + flag, texts[flag]);
  }
}

// The answer in full where the service sent it (a page has no chat's line limit), else the chat's
// text with its bold marks.
function answerText(record) {
  if (record.full_text !== undefined && record.full_text !== record.text) return record.full_text;
  return record.bold_text ?? record.text;
}

function fill(item, record) {
  item.querySelector(".pending")?.remove();
  if (!record.ok) {
    if (record.reason === "room required") {
      add(item, "div", "hint answer", texts.roomRequired);
    } else {
      add(item, "div", "error answer", reasonText(record.reason));
    }
    return;
  }
  const badges = add(item.querySelector(".meta"), "span", "badges");
  if (record.secret) {
    item.classList.add("secret");
    add(badges, "span", "badge secret", texts.secret);
  }
  // A repeated roll's rolls are judged each on its own line: one fumble among ten marks one.
  const repeated = Array.isArray(record.rolls) && record.rolls.length > 1;
  if (repeated) {
    const list = add(item, "div", "rolls");
    // A roll's line keeps its bold marks where the chat's text has the same line.
    const marked = (record.bold_text ?? "").split("\n");
    record.rolls.forEach((roll, index) => {
      const line = add(list, "div", "roll");
      const text = roll.text ?? "";
      addAnswer(line, marked[index]?.replaceAll("\u0002", "") === text ? marked[index] : text);
      addJudgements(line, add(line, "span", "badges"), roll);
    });
  } else {
    addJudgements(item, badges, record);
    addAnswer(item, answerText(record));
  }
  if (Array.isArray(record.rolls)) {
    addDice(item, record.rolls.map((roll) => roll.rands || []));
  } else if (record.rands) {
    addDice(item, [record.rands]);
  } else if (typeof record.dice === "string" && record.dice) {
    add(item, "div", "dice", texts.dice + record.dice);  // a log stored before the dice were counted
  }
}

function diceLine(rands) {
  return rands.map((r) => "d" + r.sides + "=" + r.value).join(" ");
}

// The dice drawn as counts per kind (6面×200), so a long roll keeps to one line; a tap lists them
// all, each roll's apart.
function addDice(item, rolls) {
  const counts = new Map();
  for (const die of rolls.flat()) {
    const kind = (die.kind && die.kind !== "normal" ? die.kind + " " : "") + texts.sides(die.sides);
    counts.set(kind, (counts.get(kind) || 0) + 1);
  }
  if (!counts.size) return;
  const box = add(item, "details", "dice");
  add(box, "summary", "", texts.dice + [...counts].map(([kind, count]) => kind + "×" + count).join(" "));
  add(box, "div", "dice-list", rolls.map(diceLine).filter(Boolean).join(" / "));
}

function clockOf(isoTime) {
  const at = new Date(isoTime);
  return [at.getHours(), at.getMinutes(), at.getSeconds()].map((n) => String(n).padStart(2, "0")).join(":");
}

function showEntry(record) {
  $("log").querySelector(".newest")?.classList.remove("newest");
  const item = add($("log"), "li", "newest");
  const meta = add(item, "div", "meta");
  const time = add(meta, "time", "", clockOf(record.time));
  time.dateTime = record.time;
  add(meta, "span", "latest", texts.latest);
  add(meta, "span", "where", [record.nick, record.system, record.room].filter(Boolean).join(" · "));
  if (record.command) add(item, "div", "command", "> " + record.command);
  while ($("log").children.length > kKeptEntries) $("log").firstElementChild.remove();
  return item;
}

function saveLog() {
  entries = entries.slice(-kKeptEntries);
  // When the browser's store is full, the older half goes until the rest fits.
  for (;;) {
    try {
      localStorage.setItem("log", JSON.stringify(entries));
      return;
    } catch {
      if (!entries.length) return;
      entries = entries.slice(Math.ceil(entries.length / 2));
    }
  }
}

function restoreLog() {
  try {
    const stored = JSON.parse(load("log") || "[]");
    if (Array.isArray(stored)) entries = stored.filter((record) => record && typeof record.command === "string");
  } catch {
    entries = [];
  }
  for (const record of entries) {
    fill(showEntry(record), record);
    sent.push(record.command);
  }
  // The commands sent in rooms too, whose rolls the rooms keep.
  try {
    const commands = JSON.parse(load("sent") || "null");
    if (Array.isArray(commands)) sent.splice(0, sent.length, ...commands.filter((c) => typeof c === "string"));
  } catch { /* the log's commands do */ }
  recalled = sent.length;
  $("log").lastElementChild?.scrollIntoView();
}

async function getJson(url, options) {
  const response = await fetch(url, options);
  return response.json();
}

// The address names the game and the room, so it can be shared.
function keepAddress() {
  const query = new URLSearchParams({ system: $("system").value });
  const room = $("room").value.trim();
  if (room) query.set("room", room);
  history.replaceState(null, "", "?" + query);
  showSummary();
}

// On a phone the controls fold into one line naming the game, room and nick; a tap unfolds them.
function showSummary() {
  $("controls-summary").textContent =
      [$("system").value, $("room").value.trim() || texts.roomNone, $("nick").value.trim() || "guest"].join(" · ");
}

function unfoldControls(open) {
  $("top").classList.toggle("open", open);
  $("controls").setAttribute("aria-expanded", String(open));
}
$("controls").addEventListener("click", () => unfoldControls(!$("top").classList.contains("open")));
// Going to type a command folds them again.
$("command").addEventListener("focus", () => unfoldControls(false));

async function showHelp() {
  const system = $("system").value;
  const info = await getJson("/v2/game_system/" + encodeURIComponent(system));
  if ($("system").value !== system) return;  // an answer overtaken by a later choice
  const help = $("help");
  help.replaceChildren();
  if (!info.ok) return;
  // The help comes laid out for a console: a title, "Heading:" lines and "  command  meaning" rows.
  let table = null;
  info.help_message.split("\n").forEach((line, index) => {
    const row = /^\s+(.*\S)\s{2,}(\S.*)$/.exec(line);
    if (index === 0) {
      add(help, "h2", "", line);
    } else if (row) {
      table ??= add(help, "table");
      const tr = add(table, "tr");
      const command = add(tr, "th");
      command.scope = "row";
      add(command, "code", "", row[1]);
      add(tr, "td", "", row[2]);
    } else if (line.trim()) {
      table = null;
      add(help, /:$/.test(line) ? "h3" : "pre", "", line.trim());
    }
  });
}

async function loadSystems() {
  const list = await getJson("/v2/game_system");
  for (const system of list.game_system) {
    const option = add($("system"), "option", "", system.name + " (" + system.id + ")");
    option.value = system.id;
  }
  // The address wins over what was stored; a game may be named by any alias.
  const query = new URLSearchParams(location.search);
  let system = load("system") || "ZR2";
  if (query.get("system")) {
    const info = await getJson("/v2/game_system/" + encodeURIComponent(query.get("system"))).catch(() => ({}));
    if (info.ok) system = info.id;
  }
  $("system").value = system;
  if ($("system").selectedIndex < 0) $("system").value = "ZR2";
  $("room").value = query.has("room") ? query.get("room") : load("room") || "";
  $("nick").value = query.has("nick") ? query.get("nick") : load("nick") || "";
  save("system", $("system").value);
  save("room", $("room").value);
  save("nick", $("nick").value);
  keepAddress();
  restoreLog();
  followRoom();
  await showHelp();
  document.body.dataset.ready = "yes";
}

async function roll(command) {
  const room = $("room").value.trim();
  const nick = $("nick").value.trim();
  const record = { time: new Date().toISOString(), system: $("system").value, room, command };
  if (room) record.nick = nick || "guest";
  const item = showEntry(record);
  const own = { nick: record.nick, command, item };
  if (room && room === feedRoom) ownPending.push(own);
  add(item, "div", "pending", "…");
  item.scrollIntoView();
  const form = new URLSearchParams({ command });
  if (room) form.set("room", room);
  if (nick) form.set("nick", nick);
  try {
    const answer = await getJson("/v2/game_system/" + encodeURIComponent(record.system) + "/roll",
                                 { method: "POST", body: form });
    Object.assign(record, { ok: answer.ok === true, reason: answer.reason });
    if (record.ok) {
      for (const key of ["text", ...kAnswerFields]) record[key] = answer[key];
      record.reveal = answer.reveal;
    }
  } catch (error) {
    Object.assign(record, { ok: false, reason: String(error) });
  }
  fill(item, record);
  if (record.reveal) offerReveal(item, room, record.reveal);
  item.scrollIntoView();
  const field = { "room required": "room", "invalid room": "room", "invalid nick": "nick" }[record.reason];
  if (field) {
    unfoldControls(true);
    $(field).classList.add("needed");
    $(field).focus();
  }
  if (!record.ok) ownPending = ownPending.filter((pending) => pending !== own);
  // A room's rolls are kept by the room (its history comes back on a reload).
  if (room) return;
  entries.push(record);
  saveLog();
}

// A room's live feed: its history when the page joins, then every entry as it is made, by anyone.
let feed = null;
let feedRoom = "";
let lastId = 0;
let seenIds = new Set();
// This page's own rolls in the room, shown from their answers: the feed's copy is not shown again.
let ownPending = [];

function showRoomEntry(entry, live) {
  const shown = entry.id > 0 ? $("log").querySelector('li[data-entry="' + entry.id + '"]') : null;
  if (entry.revealed && shown && !shown.classList.contains("revealed")) {
    // A secret roll its roller showed to the room: in full, where it stood.
    const newest = shown.classList.contains("newest");
    const item = renderRoomEntry(entry);
    shown.replaceWith(item);
    if (!newest) {
      item.classList.remove("newest");
      $("log").lastElementChild.classList.add("newest");
    }
    return;
  }
  if (entry.id > 0) {
    if (seenIds.has(entry.id)) return;
    seenIds.add(entry.id);
    lastId = Math.max(lastId, entry.id);
  }
  if (live) {
    const hidden = entry.secret && entry.text === undefined;
    const mine = ownPending.findIndex((pending) => pending.nick === entry.nick &&
        (hidden ? /^s/i.test(pending.command) : pending.command === entry.command));
    if (mine >= 0) {
      // Shown already; with the room's time, as the history will show it.
      const item = ownPending.splice(mine, 1)[0].item;
      item.dataset.entry = entry.id;
      const time = item.querySelector("time");
      time.textContent = clockOf(entry.time);
      time.dateTime = entry.time;
      return;
    }
  }
  renderRoomEntry(entry).scrollIntoView();
}

function renderRoomEntry(entry) {
  const hidden = entry.secret && entry.text === undefined;
  const record = { time: entry.time, system: entry.system, room: feedRoom, nick: entry.nick,
                   command: hidden ? "" : entry.command, ok: true,
                   text: hidden ? texts.rolledInSecret(entry.nick) : entry.text };
  for (const key of kAnswerFields) record[key] = entry[key];
  const item = showEntry(record);
  item.classList.add("room-entry");
  item.dataset.entry = entry.id;
  fill(item, record);
  if (entry.revealed) {
    item.classList.add("revealed");
    add(item.querySelector(".badges"), "span", "badge secret", texts.revealed);
  }
  return item;
}

// The roller of a secret roll in a room may show it to the room.
function offerReveal(item, room, reveal) {
  item.dataset.entry = reveal.id;
  const button = add(item, "button", "reveal", texts.reveal);
  button.type = "button";
  button.addEventListener("click", async () => {
    const answer = await getJson("/v2/live/reveal", { method: "POST",
        body: new URLSearchParams({ room, id: reveal.id, key: reveal.key }) }).catch((error) => ({ reason: String(error) }));
    if (answer.ok) button.remove();
    else add(item, "div", "error answer", reasonText(answer.reason));
  });
}

// A room plays one game: its newest entry's (the game a #mode in it chose, or the one it was rolled
// in, which the service made the room's). Every page on the room follows it.
let gameTurn = 0;
async function followRoomGame(entry) {
  const chosen = entry.kind === "mode" ? /^#mode\s+(\S+)/i.exec(entry.command || "")?.[1] : entry.system;
  if (!chosen) return;  // a secret roll tells nothing of its game
  const turn = ++gameTurn;
  const known = (id) => [...$("system").options].some((option) => option.value === id);
  let id = chosen;
  if (entry.kind === "mode" || !known(id)) {
    const info = await getJson("/v2/game_system/" + encodeURIComponent(chosen)).catch(() => ({}));
    if (!info.ok) return;
    id = info.id;
  }
  if (turn !== gameTurn || !known(id) || $("system").value === id) return;
  $("system").value = id;
  save("system", id);
  keepAddress();
  showHelp();
}

function connectFeed() {
  const query = new URLSearchParams({ room: feedRoom });
  if (lastId) query.set("after", lastId);
  const socket = new WebSocket((location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/v2/live?" + query);
  feed = socket;
  socket.onmessage = (event) => {
    const message = JSON.parse(event.data);
    if (message.type === "history") {
      message.entries.forEach((entry) => showRoomEntry(entry, false));
      if (message.entries.length) followRoomGame(message.entries[message.entries.length - 1]);
      document.body.dataset.feed = "live";
    } else if (message.type === "entry") {
      showRoomEntry(message.entry, true);
      if (!message.entry.revealed) followRoomGame(message.entry);
    }
  };
  socket.onclose = () => {
    if (feed !== socket) return;
    document.body.dataset.feed = "closed";
    // Back after a moment, asking for what came meanwhile.
    setTimeout(() => { if (feed === socket) connectFeed(); }, 1000 + Math.random() * 1000);
  };
}

function followRoom() {
  const room = $("room").value.trim();
  if (room === feedRoom) return;
  if (feed) feed.close();
  feed = null;
  feedRoom = room;
  lastId = 0;
  seenIds = new Set();
  ownPending = [];
  delete document.body.dataset.feed;
  if (room) connectFeed();
}
$("room").addEventListener("change", followRoom);

$("form").addEventListener("submit", (event) => {
  event.preventDefault();
  const command = $("command").value.trim();
  if (!command) return;
  sent.push(command);
  save("sent", JSON.stringify(sent.slice(-kKeptEntries)));
  recalled = sent.length;
  draft = "";
  $("command").value = "";
  roll(command);
});

$("command").addEventListener("keydown", (event) => {
  // While an input method composes, the arrows pick its candidates.
  if (event.isComposing || event.keyCode === 229) return;
  if (event.key !== "ArrowUp" && event.key !== "ArrowDown") return;
  event.preventDefault();
  if (recalled === sent.length) draft = $("command").value;
  recalled = Math.max(0, Math.min(sent.length, recalled + (event.key === "ArrowUp" ? -1 : 1)));
  $("command").value = recalled < sent.length ? sent[recalled] : draft;
});

// The list keeps focus while the arrows move the choice; Enter or Tab goes on to the command box.
$("system").addEventListener("keydown", (event) => {
  if ((event.key === "Enter" || event.key === "Tab") && !event.shiftKey && !event.altKey) {
    event.preventDefault();
    $("command").focus();
  }
});

$("system").addEventListener("change", () => {
  save("system", $("system").value);
  keepAddress();
  showHelp();
  // In a room the game is the room's: the choice changes it for everyone, as an entry of its log.
  if (feedRoom && feedRoom === $("room").value.trim()) roll("#mode " + $("system").value);
});

for (const id of ["room", "nick"]) {
  $(id).addEventListener("input", () => {
    $(id).classList.remove("needed");
    save(id, $(id).value.trim());
    if (id === "room") {
      keepAddress();
      $("shared").hidden = true;  // the address shown is another room's now
    } else {
      showSummary();
    }
  });
  $(id).addEventListener("keydown", (event) => {
    if (event.key === "Enter" && !event.isComposing) $("command").focus();
  });
}

// A new room only those given its address find: 128 random bits, in hex (a room's name ignores case).
function newRoomName() {
  return Array.from(crypto.getRandomValues(new Uint8Array(16)), (byte) => byte.toString(16).padStart(2, "0")).join("");
}

$("share").addEventListener("click", async () => {
  $("room").value = newRoomName();
  $("room").classList.remove("needed");
  save("room", $("room").value);
  keepAddress();
  followRoom();
  const address = location.href;
  $("share-address").value = address;
  $("shared").hidden = false;
  let copied = false;
  try {
    await navigator.clipboard.writeText(address);
    copied = true;
  } catch { /* no clipboard here (an insecure origin, or denied): the address is shown selected */ }
  $("share-status").textContent = copied ? texts.copied : texts.notCopied;
  $("shared").classList.toggle("not-copied", !copied);
  if (copied) {
    $("command").focus();
  } else {
    $("share-address").focus();
    $("share-address").select();
  }
});

$("clear").addEventListener("click", () => {
  entries = [];
  saveLog();
  save("sent", "[]");
  $("log").replaceChildren();
  $("command").focus();
});

// The page's own labels in its language; the switch keeps the choice and reloads in it.
function showTexts() {
  document.documentElement.lang = kLanguage;
  document.title = texts.title;
  for (const node of document.querySelectorAll("[data-text]")) node.textContent = texts[node.dataset.text];
  for (const node of document.querySelectorAll("[data-placeholder]")) node.placeholder = texts[node.dataset.placeholder];
  for (const node of document.querySelectorAll("[data-label]")) node.setAttribute("aria-label", texts[node.dataset.label]);
  $("language").value = kLanguage;
}
$("language").addEventListener("change", () => {
  save("language", $("language").value);
  location.reload();
});

// A phone's keyboard coming up shortens the screen: the newest entry stays in view above it.
for (const target of [window.visualViewport, window].filter(Boolean)) {
  target.addEventListener("resize", () => $("log").querySelector(".newest")?.scrollIntoView({ block: "nearest" }));
}

showTexts();
loadSystems();

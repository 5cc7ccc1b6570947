/*
 * Serves one self-contained HTML page whose script drives the dice server's JSON endpoints from a
 * browser. On load it fetches /v2/game_system to fill the system menu, restores the last choice
 * from localStorage (falling back to ZR2), shows that system's help, and then sets data-ready on
 * the body. Each submitted command is POSTed as form data, with room and nick only when filled in,
 * to /v2/game_system/<id>/roll, and the answer or error is added under the echoed command in the
 * log. Changing the system saves it and reloads the help.
 */
#include "HttpPage.h"

namespace zr2chat::http {

std::string_view PageHtml() {
  // Texts from the server are placed with textContent only, never parsed as HTML.
  static constexpr std::string_view kPage = R"PAGE(<!DOCTYPE html>
<html lang="ja">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>ZR2 dice</title>
<style>
  body { font-family: sans-serif; margin: 0; display: flex; flex-direction: column; height: 100vh; }
  header { display: flex; flex-wrap: wrap; gap: .5em; align-items: center; padding: .5em; background: #eef; }
  header label { font-size: .9em; }
  #log { flex: 1; overflow-y: auto; padding: .5em; margin: 0; list-style: none; }
  #log li { padding: .25em 0; border-bottom: 1px solid #eee; white-space: pre-wrap; }
  .command { color: #555; }
  .dice { color: #666; font-size: .85em; }
  .error { color: #a00; }
  form { display: flex; padding: .5em; gap: .5em; background: #eef; }
  #command { flex: 1; font-size: 1.1em; }
  details { padding: 0 .5em; }
  #help { white-space: pre-wrap; font-size: .85em; }
</style>
</head>
<body>
<header>
  <label>Game system <select id="system"></select></label>
  <label>Room <input id="room" size="12" placeholder="(none)"></label>
  <label>Nick <input id="nick" size="10" placeholder="guest"></label>
</header>
<details><summary>Help</summary><div id="help"></div></details>
<ul id="log" aria-live="polite"></ul>
<form id="form" autocomplete="off">
  <input id="command" placeholder="2d6+3>=10, r20+5@10, choice[a,b] (Enter sends, ↑ recalls)" autofocus>
  <button>Roll</button>
</form>
<script>
"use strict";
const $ = (id) => document.getElementById(id);
const history = [];
let recalled = 0;

function add(parent, tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  parent.appendChild(node);
  return node;
}

// Bold marks arrive wrapped in U+0002, as the chat shows them.
function addMarked(parent, marked) {
  const line = add(parent, "div", "answer");
  marked.split("\u0002").forEach((part, index) => {
    if (part) add(line, index % 2 ? "b" : "span", "", part);
  });
}

function logEntry(command) {
  const item = add($("log"), "li");
  add(item, "div", "command", "> " + command);
  return item;
}

async function getJson(url, options) {
  const response = await fetch(url, options);
  return response.json();
}

async function loadSystems() {
  const list = await getJson("/v2/game_system");
  for (const system of list.game_system) {
    const option = add($("system"), "option", "", system.name + " (" + system.id + ")");
    option.value = system.id;
  }
  $("system").value = localStorage.getItem("system") || "ZR2";
  await showHelp();
  document.body.dataset.ready = "yes";
}

async function showHelp() {
  const info = await getJson("/v2/game_system/" + encodeURIComponent($("system").value));
  $("help").textContent = info.ok ? info.help_message : "";
}

async function roll(command) {
  const item = logEntry(command);
  const form = new URLSearchParams({ command });
  if ($("room").value) form.set("room", $("room").value);
  if ($("nick").value) form.set("nick", $("nick").value);
  try {
    const answer = await getJson("/v2/game_system/" + encodeURIComponent($("system").value) + "/roll",
                                 { method: "POST", body: form });
    if (!answer.ok) {
      add(item, "div", "error answer", answer.reason);
    } else {
      addMarked(item, answer.bold_text);
      if (answer.rands.length)
        add(item, "div", "dice", "dice: " + answer.rands.map((r) => "d" + r.sides + "=" + r.value).join(" "));
    }
  } catch (error) {
    add(item, "div", "error answer", String(error));
  }
  item.scrollIntoView();
}

$("form").addEventListener("submit", (event) => {
  event.preventDefault();
  const command = $("command").value.trim();
  if (!command) return;
  history.push(command);
  recalled = history.length;
  $("command").value = "";
  roll(command);
});

$("command").addEventListener("keydown", (event) => {
  if (event.key !== "ArrowUp" && event.key !== "ArrowDown") return;
  event.preventDefault();
  recalled = Math.max(0, Math.min(history.length, recalled + (event.key === "ArrowUp" ? -1 : 1)));
  $("command").value = history[recalled] || "";
});

$("system").addEventListener("change", () => {
  localStorage.setItem("system", $("system").value);
  showHelp();
  $("command").focus();
});

loadSystems();
</script>
</body>
</html>
)PAGE";
  // The view refers to a static constant, so it stays valid for the whole run and returning it
  // copies no text.
  return kPage;
}

}  // namespace zr2chat::http

# Drives zr2chat -e like a user would and checks what it prints. The library runs from a folder of
# its own, so that the settings files a player keeps beside the built library are never touched.
string(RANDOM LENGTH 8 suffix)
set(folder "${TEMP_ROOT}/zr2-console-${suffix}")
file(MAKE_DIRECTORY "${folder}")
file(COPY "${LIBRARY}" DESTINATION "${folder}")
get_filename_component(library_name "${LIBRARY}" NAME)
set(CHAT "${CHAT}" --lib "${folder}/${library_name}")

function(expect_reply line expected)
  execute_process(COMMAND ${CHAT} --nick taro --channel "#console" -e "${line}" ${ARGN}
                  OUTPUT_VARIABLE output RESULT_VARIABLE result)
  string(STRIP "${output}" output)
  if(NOT result EQUAL 0 OR NOT output MATCHES "${expected}")
    message(FATAL_ERROR "zr2chat -e '${line}' printed '${output}' (exit ${result}); expected '${expected}'")
  endif()
endfunction()

expect_reply("#ver" "^RA2ZOV ver.3 モード一覧\\(現在：#console = ゼファーレルム2.0\\)\n\\[\\(設定なし\\)\\]\\[zr2\\]")
expect_reply("bot !dice_off" "^#consoleでのダイスボットをOFFにしました。$")
expect_reply("#ver" "^\\(no answer: the dice bot is off in #console; bot !dice_on turns it on\\)$")
expect_reply("bot !dice_on" "^NOTICE #console :#consoleでのダイスボットをONにしました。$" --raw)

# Rolls, choice and kana shorthand (the dice differ from run to run).
set(two_dice "\\[[1-6],[1-6]\\](\\^B\\((１|６)ゾロ\\)\\^B)?")
expect_reply("2d6+3>=10" "^taro -> 2d6\\+3 = ${two_dice}\\+3 = [0-9]+ >= 10\\((成功|失敗)\\)$")
expect_reply("r20@10" "^taro -> Rate20@10 = \\[[1-6],[1-6]")
expect_reply("3r10" "^taro -> 3r10 = \\[[0-9,]+\\]")
expect_reply("choice[赤,青,黄]" "^taro -> \\[(1\\]赤|2\\]青|3\\]黄)$")
expect_reply("# 。かのはとさ" "^taro -> 2d6\\+3 = ${two_dice}\\+3 = [0-9]+$")

# As a host: the built library loaded, its exported entries called with texts in the code page.
expect_reply("choice[赤,青]" "^taro -> \\[(1\\]赤|2\\]青)$" --as-host)
expect_reply("choice[🍣,🍜]" "^taro -> \\[[12]\\]\\?$" --as-host)

# Any character in a line: the entries take it as it is, and a long answer is fitted as a UTF-8
# channel carries it (260 emoji would fit the host's buffer as 260 substitute bytes).
expect_reply("choice[🍣,🍜]" "^taro -> \\[(1\\]🍣|2\\]🍜)$")
expect_reply("2d6 café 🍵" "^taro -> 2d6 = ${two_dice} = [0-9]+$")
string(REPEAT "🍣" 260 sushi)
execute_process(COMMAND ${CHAT} --raw -e "choice[${sushi}]" OUTPUT_VARIABLE output)
string(STRIP "${output}" output)
string(LENGTH "${output}" bytes)
if(bytes GREATER 1023 OR bytes LESS 1000 OR NOT output MATCHES "^NOTICE #table :taro -> \\[1\\](🍣)+…$")
  message(FATAL_ERROR "a long emoji answer came as ${bytes} bytes: '${output}'")
endif()

# A registered party's encounter, and the character name the host stores.
expect_reply("#遭遇表登録 3 4" "^taro -> 遭遇表を再定義しました。現在の設定：\\[ミストキャッスル\\]平均レベル 3 / 4人向け$")
expect_reply("#蛮族遭遇表" "^taro -> ミストキャッスル 蛮族遭遇表Lv\\.3 : ")
execute_process(COMMAND ${CHAT} --nick taro_2 -e "/name アリス" -e "#1+2" -e "/name" -e "#1+2" OUTPUT_VARIABLE output)
if(NOT output MATCHES "^\\(taro_2 plays アリス\\)\nアリス -> 1\\+2 = 3\n\\(taro_2 has no character name now\\)\ntaro_2 -> 1\\+2 = 3\n$")
  message(FATAL_ERROR "/name then #1+2 printed '${output}'")
endif()
file(REMOVE "${folder}/RA2ZOV.ini" "${folder}/Vellum.ini")

# Counters and links end to end: a default, two players linked, a link moved, the reset.
execute_process(COMMAND ${CHAT} --channel "#links" -e "/nick taro" -e "/name アリス" -e "#cdef 10" -e "#cput"
                        -e "#link" -e "/nick hanako" -e "#link" -e "#CNT 3" -e "#link" -e "/nick jiro"
                        -e "#move taro" -e "#CNT -0.5" -e "#link" -e "#move nobody" -e "#link_start" -e "#link"
                OUTPUT_VARIABLE output)
set(expected "(taro plays アリス)
アリス -> カウンタのデフォルト値を[10]にセットしました。
アリス -> カウンタをデフォルト値( 10 )に定義しました。
アリス -> アリス(10) 合計：10
hanako -> アリス(10) 合計：10
hanako -> 3 （カウンタ：0→3）
hanako -> アリス(10), HANAKO(3) 合計：13
jiro -> HANAKO(3), JIRO(10) 合計：13
jiro -> -1 （カウンタ：10→9）
jiro -> HANAKO(3), JIRO(9) 合計：12
jiro -> キャラクター[nobody]は登録されていません。
jiro -> リンクと全てのカウンタを初期化しました。
jiro -> [0]JIRO
")
if(NOT output STREQUAL expected)
  message(FATAL_ERROR "the counter and link session printed:\n${output}")
endif()

# What a player sees when nothing answers, and the console's own commands.
foreach(case IN ITEMS
        "   |^$"
        "2d6+|^\\(no answer\\)$"
        "1001d6|^\\(no answer\\)$"
        "#CNT abc|^\\(no answer\\)$"
        "#Table zr2 xyz|^\\(no answer\\)$"
        "#Table|^\\(no answer\\)$"
        "#Make|^\\(no answer\\)$"
        "/join|^\\(/join needs a channel: /join #table\\)$"
        "/nick|^\\(/nick needs a nick: /nick hanako\\)$"
        "/frob x|^\\(/frob is not a console command; /help lists them\\)$"
        "/name|^\\(taro has no character name now\\)$"
        "/name 😀|^\\(not stored: the host's code page cannot hold 😀\\)$"
        "/help coc|^クトゥルフ \\(#mode coc\\)\nRolls:\n  1d100<=65 "
        "/help xyz|^\\(no game mode is called xyz;")
  string(FIND "${case}" "|" bar)
  string(SUBSTRING "${case}" 0 ${bar} line)
  math(EXPR bar "${bar} + 1")
  string(SUBSTRING "${case}" ${bar} -1 expected)
  expect_reply("${line}" "${expected}")
endforeach()
# /help alone: the console commands, then the help of the channel's mode.
execute_process(COMMAND ${CHAT} --channel "#dx" -e "#mode dx" -e "/help" OUTPUT_VARIABLE output)
if(NOT output MATCHES "\n/quit [^\n]*\n.*\nIn #dx: ダブルクロス \\(#mode dx\\)\nRolls:\n  10r10\\+3 ")
  message(FATAL_ERROR "/help in #dx printed:\n${output}")
endif()
file(REMOVE_RECURSE "${folder}")

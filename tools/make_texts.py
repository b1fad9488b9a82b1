#!/usr/bin/env python3
"""Writes frame/texts.h and po/qrx.pot: the program's own screen texts and the launcher's lines.

The program keeps every text as Shift JIS bytes; C++ source is UTF-8, so the texts are
kept here in readable form and emitted as escaped byte strings with the readable text in a
comment beside each. The readable Japanese text is also each text's msgid in the translation
template po/qrx.pot, with the cells a translation may take. The launcher's lines (qrx and
qrx-command) are English in launcher/launcher_texts.cpp, marked with Msg(); xgettext collects
them into the same template, so that a translation is one file. Run it again after changing a
text:  python3 tools/make_texts.py
"""
import pathlib
import shutil
import subprocess

# The StatusArea on row 1 holds 35 cells: a message there may take them all in any language.
STATUS = 35
# A line of the error screen or of the terminal.
LINE = 80
# Texts that stay as they are in every language: symbols, and texts that are English already.
SYMBOLS = {"kTextOn", "kTextOff", "kTextFieldLeft", "kTextFieldRight", "kTextRulePiece"}

TEXTS = [
    # start-up and error screen
    ("kTextStartFromLauncher", " QRX.COM または QRX.BAT から起動してください", LINE),
    ("kTextStartedByQrx", "qrx-select は qrx から起動されます。qrx を実行してください。", LINE),
    ("kTextErrorTitle", "ＱＲＸでエラー発生！"),
    ("kTextErrorNo", "ERROR No."),
    ("kTextOpenBracket", "（"),
    ("kTextCloseBracket", "）。"),
    ("kTextEmergencyStop", "緊急終了します。何かキーを押してください。", LINE),
    ("kTextNotReady", "SCSI(MO,CD-ROM)が非準備状態です。", STATUS),
    # the number of the line stands between the prefix and the rest
    ("kTextCfgPrefix", "QRX.CFGの", 14),
    ("kTextCfgMalformed", "行目に誤りがあります。", 40),
    ("kTextCfgLimit", "行目がQRX.CFGの登録数制限を越えています。", 60),
    ("kTextCfgBadOption", "行目に無効なオプションが指定されています。", 50),
    ("kTextCfgDuplicate", "拡張子の指定が重複しています。"),
    ("kTextCfgMissing", "QRX.CFGが見つかりません。"),
    ("kTextDriveTableError", "エラー"),
    # main loop
    ("kTextQuitQuestion", "終了します(Y/N)"),
    ("kTextJukeboxQuestion", "ジュークボックスに記録します(Y/N)", STATUS),
    ("kTextFindPrompt", "検索:"),
    ("kTextNoMatch", "見つかりません", STATUS),
    # {shown} and {total} stand for numbers of up to five digits
    ("kTextFilesShown", "ファイル {total} 個中 {shown} 個を表示", STATUS),
    # list view
    ("kTextTitleLine", "  Kotavine Ver 1.20"),
    ("kTextFiles", "FILES"),
    ("kTextMarkModeNotice", "ファイルの指定"),
    ("kTextRulePiece", "\uE000"),  # PC-98 code 86A3h, patched below
    # catalogue
    ("kTextSearchingFiles", "ファイルを検索中です", STATUS),
    ("kTextReadingTitles", "タイトルを読み込み中です", STATUS),
    ("kTextSortingFiles", "ファイルをソート中です", STATUS),
    ("kTextUpdatingBuffer", "バッファを更新中です", STATUS),
    ("kTextDirectError", "移動ディレクトリ指定エラー", STATUS),
    ("kTextSearchingDirs", "ディレクトリを検索中です", STATUS),
    ("kTextSearchEntry", " <Search>"),
    ("kTextExecuteEntry", " <Execute>"),
    ("kTextUpperDirEntry", " <UpperDir>"),
    ("kTextTooDeep", "ディレクトリが深すぎます", STATUS),
    # options and players
    ("kTextOptionChange", "オプション変更"),
    ("kTextOn", "○"),
    ("kTextOff", "×"),
    ("kTextFieldLeft", "→"),
    ("kTextFieldRight", "←"),
    ("kTextPlayerSelect", "プレイヤー選択"),
    ("kTextTooLong", "文字列が長すぎます", STATUS),
    # hand-off
    ("kTextStartDirError", "起動ディレクトリ指定エラー", STATUS),
    ("kTextStartFromCurrent", "カレントディレクトリから起動します", STATUS),
    # file operations
    ("kTextChooseDestination", "移動先の指定", STATUS),
    ("kTextDriveNotReady", "ドライブが非準備状態です。", STATUS),
    ("kTextSameDirectory", "複写元と複写先が同じです。", STATUS),
    ("kTextDeleteQuestion", "消去してよろしいですか？(Y/N)", STATUS),
    ("kTextOperationFailed", "ファイル操作に失敗しました。", STATUS),
    ("kTextNoFolder", "複写先のディレクトリがありません。", STATUS),
    ("kTextNotOnDrive", "ドライブ上のパスではありません。", STATUS),
    # The replace question, after the number of files.
    ("kTextReplaceQuestion", "個の同名ファイルを上書き？(Y/N)", 32),
    # jukebox
    ("kTextJukeClearKey", "[C] Key = All Clear"),
    ("kTextJukeSaveKey", "[S] Key = Data Save"),
    ("kTextJukeLoadKey", "[L] Key = Data Load"),
    ("kTextJukePlayKey", "[P] Key = Play Start"),
    ("kTextJukePopKey", "[INS] Key = Pop Stack"),
    ("kTextJukePushKey", "[DEL] Key = Push Stack"),
    ("kTextJukeClearQuestion", "All Clear OK?(Y/N)"),
    ("kTextJukeSaveNumber", "Save File Number?(0-9)"),
    ("kTextJukeWriteQuestion", "File Write?(Y/N)"),
    ("kTextJukeLoadNumber", "Load File Number?(0-9)"),
    ("kTextFileNotFound", "ファイルが見つかりません", STATUS),
    ("kTextStopQuestion", "演奏を停止しますか？(Y/N)"),
    # palette
    ("kTextMcbBroken", "ＭＣＢのリンクが破壊されています。"),
]

HELP = [
    ("  [↑][↓]     カーソルを上下に動かす", 76),
    ("  [ROLLUP]     カーソルを下に１０個分動かす", 76),
    ("  [ROLLDOWN]   カーソルを上に１０個分動かす", 76),
    ("  [f1][←]     サーチするドライブの変更", 76),
    ("  [f2][→]     サーチするディレクトリの変更", 76),
    ("  [f3]         ディレクトリの一発移動", 76),
    ("  [f4]         拡張子ごとに起動するプレイヤーの設定", 76),
    ("  [f5]         プレイヤーを指定して演奏", 76),
    ("  [f6]         マスクするファイルの変更", 76),
    ("  [f7]         ジュークボックス", 76),
    ("  [f8]         各プレイヤーのオプションを変更", 75),
    ("  [f9]         バッファをディスクから読み直す", 75),
    ("  [f10]        バッファをディスクにセーブする", 75),
    ("  [C]          マークしたファイル／カーソル位置のファイルのコピー", 75),
    ("  [M]          マークしたファイル／カーソル位置のファイルのムーブ", 75),
    ("  [D]          マークしたファイル／カーソル位置のファイルのデリート", 75),
    ("  [J]          マークファイル／カーソル位置のファイルをジュークボックスへ", 75),
    ("  [P]          グラフィック消去、パレットをデフォルトに", 75),
    ("  [F]          カーソル位置のファイルの特殊オプション設定", 75),
    ("  [K]          そのディレクトリのQRXDIR.DATを消去する", 75),
    ("  [\\]          ルートディレクトリにジャンプする", 75),
    ("  [1-9]        ドライブの一発移動をする", 75),
    ("  [BS]         一つ前のディレクトリに戻る", 75),
    ("  [TAB]        ファンクションキーの選択", 75),
    ("  [SPACE]      ファイルにマークをつける", 75),
    ("  [HOME/CLR]   ファイル全てに一斉にマークをつける", 75),
    ("  [RETURN]     カーソル位置のファイルを演奏する", 75),
    ("  [HELP]       簡易ヘルプを表示する", 75),
    ("  [q]          終了する", 75),
    ("  [/]          ファイル名とタイトルを検索する", 75),
    ("  [n]          次に一致するファイルへ進む", 75),
]


def sjis(text):
    if text == "\uE000":
        return b"\x86\xa3"
    return text.encode("cp932")


def literal(data):
    out, prev_hex = [], False
    for b in data:
        c = chr(b)
        if 0x20 <= b < 0x7F and c not in '"\\':
            if prev_hex and c in "0123456789abcdefABCDEF":
                out.append('" "')
            out.append(c)
            prev_hex = False
        elif c in '"\\':
            out.append("\\" + c)
            prev_hex = False
        else:
            out.append("\\x%02x" % b)
            prev_hex = True
    return '"' + "".join(out) + '"'


def msgid(text):
    """The text as the catalogues name it: readable, without its padding."""
    return text.rstrip()


def po_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def rows():
    """(constant name, Shift JIS bytes, msgid or None, cells, padded) for every text."""
    out = []
    for row in TEXTS:
        name, text = row[0], row[1]
        data = sjis(text)
        cells = row[2] if len(row) > 2 else len(data)
        translated = name not in SYMBOLS and not text.isascii()
        out.append((name, data, msgid(text) if translated else None, cells, False))
    for i, (text, width) in enumerate(HELP):
        data = sjis(text)
        assert len(data) <= width, (text, len(data))
        out.append(("kHelpLines[%d]" % i, data + b" " * (width - len(data)), msgid(text), width, True))
    return out


def write_template(path, table):
    lines = [
        "# The texts of Kotavine. A translation is a copy of this file as po/LANG.po with each",
        "# msgstr filled in; the build compiles it with msgfmt. A translation must fit the cells",
        "# its comment gives (a double-width character takes two), with a shorter wording where a",
        "# plain one does not fit, and it may use only characters that Shift JIS (CP932) has.",
        'msgid ""',
        'msgstr ""',
        '"Project-Id-Version: Kotavine 1.20\\n"',
        '"Language: \\n"',
        '"MIME-Version: 1.0\\n"',
        '"Content-Type: text/plain; charset=UTF-8\\n"',
        '"Content-Transfer-Encoding: 8bit\\n"',
        "",
    ]
    for name, _, text, cells, _ in table:
        if text is None:
            continue
        lines.append("#. %s: at most %d cells" % (name, cells))
        lines.append("msgid %s" % po_string(text))
        lines.append('msgstr ""')
        lines.append("")
    lines.append("# The lines of qrx and qrx-command, in UTF-8 on the terminal: no cells to fit. A name in")
    lines.append("# braces stands for what is put in its place and must stay, in any order.")
    lines.append("")
    lines.append(launcher_lines(path.parent.parent).rstrip("\n"))
    lines.append("")
    path.write_text("\n".join(lines), encoding="utf-8")


def launcher_lines(root):
    """The msgids of launcher/launcher_texts.cpp as xgettext writes them."""
    return subprocess.run(
        ["xgettext", "--language=C++", "--keyword=Msg", "--from-code=UTF-8", "--omit-header",
         "--no-location", "--output=-", "launcher/launcher_texts.cpp"],
        cwd=root, check=True, capture_output=True, text=True).stdout


def main():
    table = rows()
    lines = [
        "// Generated by tools/make_texts.py from the readable texts there; edit those, not this.",
        "#pragma once",
        "",
        "#include <array>",
        "#include <string_view>",
        "",
        '#include "frame/local_text.h"',
        "",
        "namespace kv {",
        "",
        "using namespace std::string_view_literals;",
        "",
        "// Each text in Shift JIS, its msgid in the catalogues (empty: the same in every language),",
        "// the cells a translation may take, and whether a translation is blank-padded to them.",
        "inline constexpr std::array<TextRow, %d> kTextRows = {{" % len(table),
    ]
    for name, data, text, cells, padded in table:
        shown = "PC-98 rule piece 86A3h" if data == b"\x86\xa3" else data.decode("cp932").rstrip()
        lines.append("    // %s" % shown)
        lines.append("    {%ssv, %ssv, %d, %s}," % (literal(data), literal((text or "").encode("utf-8")),
                                                   cells, "true" if padded else "false"))
    lines.append("}};")
    lines.append("")
    lines.append("inline std::string_view LocalText::own() const {")
    lines.append("  return kTextRows[row].own;")
    lines.append("}")
    lines.append("")
    for index, (name, *_rest) in enumerate(table[: len(TEXTS)]):
        lines.append("inline constexpr LocalText %s{%d};" % (name, index))
    lines.append("")
    lines.append("// The short help, each line blank-padded to the byte length it is printed with.")
    lines.append("inline constexpr std::array<LocalText, %d> kHelpLines = {{" % len(HELP))
    lines.append("    " + ", ".join("{%d}" % (len(TEXTS) + i) for i in range(len(HELP))))
    lines.append("}};")
    lines.append("")
    lines.append("}  // namespace kv")
    root = pathlib.Path(__file__).resolve().parent.parent
    path = root / "frame" / "texts.h"
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")
    write_template(root / "po" / "qrx.pot", table)
    if shutil.which("clang-format"):
        subprocess.run(["clang-format", "-i", str(path)], check=True)


if __name__ == "__main__":
    main()

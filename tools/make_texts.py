#!/usr/bin/env python3
"""Writes frame/texts.h: the program's own screen texts as Shift JIS byte strings.

The program keeps every text as Shift JIS bytes; C++ source is UTF-8, so the texts are
kept here in readable form and emitted as escaped byte strings with the readable text in a
comment beside each. Run it again after changing a text:  python3 tools/make_texts.py
"""
import pathlib
import shutil
import subprocess

TEXTS = [
    # start-up and error screen
    ("kTextStartFromLauncher", " QRX.COM または QRX.BAT から起動してください"),
    ("kTextErrorTitle", "ＱＲＸでエラー発生！"),
    ("kTextErrorNo", "ERROR No."),
    ("kTextOpenBracket", "（"),
    ("kTextCloseBracket", "）。"),
    ("kTextEmergencyStop", "緊急終了します。何かキーを押してください。"),
    ("kTextNotReady", "SCSI(MO,CD-ROM)が非準備状態です。"),
    ("kTextCfgPrefix", "QRX.CFGの"),
    ("kTextCfgMalformed", "行目に誤りがあります。"),
    ("kTextCfgLimit", "行目がQRX.CFGの登録数制限を越えています。"),
    ("kTextCfgBadOption", "行目に無効なオプションが指定されています。"),
    ("kTextCfgDuplicate", "拡張子の指定が重複しています。"),
    ("kTextCfgMissing", "QRX.CFGが見つかりません。"),
    ("kTextDriveTableError", "エラー"),
    # main loop
    ("kTextQuitQuestion", "終了します(Y/N)"),
    ("kTextJukeboxQuestion", "ジュークボックスに記録します(Y/N)"),
    # list view
    ("kTextTitleLine", "  Kotavine Ver 1.20"),
    ("kTextFiles", "FILES"),
    ("kTextMarkModeNotice", "ファイルの指定"),
    ("kTextRulePiece", "\uE000"),  # PC-98 code 86A3h, patched below
    # catalogue
    ("kTextSearchingFiles", "ファイルを検索中です"),
    ("kTextReadingTitles", "タイトルを読み込み中です"),
    ("kTextSortingFiles", "ファイルをソート中です"),
    ("kTextUpdatingBuffer", "バッファを更新中です"),
    ("kTextDirectError", "移動ディレクトリ指定エラー"),
    ("kTextSearchingDirs", "ディレクトリを検索中です"),
    ("kTextSearchEntry", " <Search>"),
    ("kTextExecuteEntry", " <Execute>"),
    ("kTextUpperDirEntry", " <UpperDir>"),
    ("kTextTooDeep", "ディレクトリが深すぎます"),
    # options and players
    ("kTextOptionChange", "オプション変更"),
    ("kTextOn", "○"),
    ("kTextOff", "×"),
    ("kTextFieldLeft", "→"),
    ("kTextFieldRight", "←"),
    ("kTextPlayerSelect", "プレイヤー選択"),
    ("kTextTooLong", "文字列が長すぎます"),
    # hand-off
    ("kTextStartDirError", "起動ディレクトリ指定エラー"),
    ("kTextStartFromCurrent", "カレントディレクトリから起動します"),
    # file operations
    ("kTextChooseDestination", "移動先の指定"),
    ("kTextDriveNotReady", "ドライブが非準備状態です。"),
    ("kTextSameDirectory", "複写元と複写先が同じです。"),
    ("kTextDeleteQuestion", "消去してよろしいですか？(Y/N)"),
    ("kTextOperationFailed", "ファイル操作に失敗しました。"),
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
    ("kTextFileNotFound", "ファイルが見つかりません"),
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


def main():
    lines = [
        "// Generated by tools/make_texts.py from the readable texts there; edit those, not this.",
        "#pragma once",
        "",
        "#include <array>",
        "#include <string_view>",
        "",
        "namespace kv {",
        "",
        "using namespace std::string_view_literals;",
        "",
    ]
    for name, text in TEXTS:
        data = sjis(text)
        shown = "PC-98 rule piece 86A3h" if text == "\uE000" else text
        lines.append("// %s" % shown)
        lines.append("inline constexpr std::string_view %s = %ssv;" % (name, literal(data)))
    lines.append("")
    lines.append("// The short help, each line blank-padded to the byte length it is printed with.")
    lines.append("inline constexpr std::array<std::string_view, %d> kHelpLines = {" % len(HELP))
    for text, width in HELP:
        data = sjis(text)
        assert len(data) <= width, (text, len(data))
        data = data + b" " * (width - len(data))
        lines.append("    // %s" % text.rstrip())
        lines.append("    %ssv," % literal(data))
    lines.append("};")
    lines.append("")
    lines.append("}  // namespace kv")
    path = pathlib.Path(__file__).resolve().parent.parent / "frame" / "texts.h"
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")
    if shutil.which("clang-format"):
        subprocess.run(["clang-format", "-i", str(path)], check=True)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes data/resources/SettingsPanel.json, the settings panel template used by the menu and the
level core: eight rows of a label, a lower button, the value and a raise button, and Back.
Run it again after changing it: python3 tools/ui/settings_panel.py"""
import json
import os

ROWS = ["Master volume", "Music volume", "Effects volume", "Full screen", "Vsync", "Shadows",
        "Shadow quality", "Resolution scale"]
ROOT = "SettingsPanel"
CARD = f"{ROOT}/Panel/Card"
BLUE = [0.24, 0.42, 0.72, 1]


def rect(x, y, w, h, amin=(0.5, 0.5), amax=(0.5, 0.5), pivot=(0.5, 0.5)):
    return {"type": "RectTransform", "anchorMin": list(amin), "anchorMax": list(amax), "pivot": list(pivot),
            "anchoredPosition": [x, y], "sizeDelta": [w, h]}


def text(s, size, align="MiddleCenter", color=(1, 1, 1, 1), font="DejaVuSans"):
    return {"type": "Text", "text": s, "fontSize": size, "alignment": align, "color": list(color),
            "font": font, "wrap": False}


def label(s, size, **kw):
    return {"name": "Label", "components": [rect(0, 0, 0, 0, (0, 0), (1, 1)), text(s, size, **kw)]}


def button(name, x, y, w, h, caption, size, method, arg=None, color=BLUE):
    call = {"target": {"ref": ROOT}, "component": "SettingsPanel", "method": method}
    if arg is not None:
        call["intArgument"] = arg
    dark = [round(c * 0.75, 3) for c in color[:3]] + [1]
    return {"name": name,
            "components": [rect(x, y, w, h), {"type": "Image", "color": color},
                           {"type": "Button", "normalColor": color, "pressedColor": dark,
                            "disabledColor": color[:3] + [0.5], "onClick": [call]}],
            "children": [label(caption, size, font="DejaVuSans-Bold")]}


def row(i, name):
    y = 190 - 56 * i
    return {"name": f"Row{i}",
            "components": [rect(0, y, 720, 50)],
            "children": [
                {"name": "Name", "components": [rect(-190, 0, 320, 50), text(name, 26, "MiddleLeft")]},
                button("Lower", 60, 0, 56, 44, "◀", 22, "Lower", i),
                {"name": "Value", "components": [rect(180, 0, 170, 50), text("", 26, font="DejaVuSans-Bold")]},
                button("Raise", 300, 0, 56, 44, "▶", 22, "Raise", i),
            ]}


def panel():
    card = {"name": "Card",
            "components": [rect(0, 0, 780, 620), {"type": "Image", "color": [0.11, 0.14, 0.2, 1]}],
            "children": [
                {"name": "Title", "components": [rect(0, 262, 700, 60), text("Settings", 40, font="DejaVuSans-Bold")]},
                *[row(i, n) for i, n in enumerate(ROWS)],
                button("Back", 0, -262, 240, 56, "Back", 28, "Close", color=[0.22, 0.62, 0.34, 1]),
            ]}
    return {"name": ROOT,
            "components": [{"type": "SettingsPanel",
                            "panel": {"ref": f"{ROOT}/Panel"},
                            "values": [{"ref": f"{CARD}/Row{i}/Value"} for i in range(len(ROWS))]}],
            "children": [{
                "name": "Panel",
                "components": [{"type": "Canvas", "sortingOrder": 40, "referenceResolution": [1280, 720],
                                "matchWidthOrHeight": 1},
                               rect(0, 0, 0, 0, (0, 0), (1, 1))],
                "children": [
                    # The shade catches every click that misses the card's buttons.
                    {"name": "Shade", "components": [rect(0, 0, 0, 0, (0, 0), (1, 1)),
                                                      {"type": "Image", "color": [0, 0, 0, 0.55]}]},
                    card,
                ]}]}


def main():
    out = os.path.join(os.path.dirname(__file__), "..", "..", "data", "resources", "SettingsPanel.json")
    with open(out, "w", encoding="utf-8") as f:
        json.dump({"object": panel()}, f, indent=2, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    main()

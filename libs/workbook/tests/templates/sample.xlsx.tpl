{
  "sheets": [
    {
      "name": "缴款记录",
      "landscape": true,
      "fitToPage": [1, 0],
      "printArea": "A1:E6",
      "columns": [
        { "first": 0, "last": 0, "width": 2560 },
        { "first": 1, "last": 4, "width": 5000, "textFormat": true }
      ],
      "rows": [ { "row": 0, "height": 30 } ],
      "merges": [ "A1:E1" ],
      "cells": [
        { "ref": "A1", "text": "缴款记录", "size": 16, "bold": true, "align": "center", "valign": "center" },
        { "ref": "A2", "text": "序号", "bold": true, "border": "thin", "fill": "DDDDDD", "align": "center" },
        { "ref": "B2", "text": "缴款凭证号", "bold": true, "border": "thin", "fill": "DDDDDD" },
        { "ref": "C2", "text": "金额", "font": "Noto Sans CJK SC", "color": "FF0000", "border": "thin", "wrap": true },
        { "ref": "D2", "text": "日期", "border": "thin", "textFormat": true }
      ]
    }
  ]
}

{
  "sheets": [
    {
      "name": "银行端缴税凭证",
      "landscape": false,
      "fitToPage": [
        1,
        0
      ],
      "columns": [
        {
          "first": 0,
          "last": 0,
          "width": 4500
        },
        {
          "first": 1,
          "last": 1,
          "width": 3500
        },
        {
          "first": 2,
          "last": 2,
          "width": 6000
        },
        {
          "first": 3,
          "last": 3,
          "width": 3500
        },
        {
          "first": 4,
          "last": 4,
          "width": 5000
        },
        {
          "first": 5,
          "last": 5,
          "width": 3500
        }
      ],
      "rows": [
        {
          "row": 0,
          "height": 30
        }
      ],
      "merges": [
        "A1:F1",
        "A2:B2",
        "C2:D2",
        "B3:C3",
        "E3:F3",
        "B4:C4",
        "E4:F4",
        "B5:C5",
        "A7:B7",
        "C7:D7",
        "E7:F7",
        "B12:F12",
        "B13:F13"
      ],
      "cells": [
        {
          "ref": "A1",
          "text": "银行端缴税凭证",
          "bold": true,
          "size": 16,
          "align": "center",
          "valign": "center"
        },
        {
          "ref": "A2",
          "text": "电子缴款凭证号码",
          "border": "thin"
        },
        {
          "ref": "B2",
          "text": "",
          "border": "thin"
        },
        {
          "ref": "C2",
          "text": "",
          "textFormat": true,
          "border": "thin"
        },
        {
          "ref": "D2",
          "text": "",
          "border": "thin"
        },
        {
          "ref": "E2",
          "text": "填发日期",
          "border": "thin"
        },
        {
          "ref": "F2",
          "text": "",
          "textFormat": true,
          "border": "thin"
        },
        {
          "ref": "A3",
          "text": "纳税人识别号",
          "border": "thin"
        },
        {
          "ref": "B3",
          "text": "",
          "textFormat": true,
          "border": "thin"
        },
        {
          "ref": "C3",
          "text": "",
          "border": "thin"
        },
        {
          "ref": "D3",
          "text": "征收机关代码",
          "border": "thin"
        },
        {
          "ref": "E3",
          "text": "",
          "textFormat": true,
          "border": "thin"
        },
        {
          "ref": "F3",
          "text": "",
          "border": "thin"
        },
        {
          "ref": "A4",
          "text": "纳税人名称",
          "border": "thin"
        },
        {
          "ref": "B4",
          "text": "",
          "textFormat": true,
          "border": "thin"
        },
        {
          "ref": "C4",
          "text": "",
          "border": "thin"
        },
        {
          "ref": "D4",
          "text": "征收机关名称",
          "border": "thin"
        },
        {
          "ref": "E4",
          "text": "",
          "textFormat": true,
          "border": "thin"
        },
        {
          "ref": "F4",
          "text": "",
          "border": "thin"
        },
        {
          "ref": "A5",
          "text": "缴款方式",
          "border": "thin"
        },
        {
          "ref": "B5",
          "text": "银行端缴款",
          "border": "thin"
        },
        {
          "ref": "C5",
          "text": "",
          "border": "thin"
        },
        {
          "ref": "D5",
          "text": "",
          "border": "thin"
        },
        {
          "ref": "E5",
          "text": "",
          "border": "thin"
        },
        {
          "ref": "F5",
          "text": "",
          "border": "thin"
        },
        {
          "ref": "A6",
          "text": "",
          "border": "thin"
        },
        {
          "ref": "B6",
          "text": "",
          "border": "thin"
        },
        {
          "ref": "C6",
          "text": "",
          "border": "thin"
        },
        {
          "ref": "D6",
          "text": "缴款期限",
          "border": "thin"
        },
        {
          "ref": "E6",
          "text": "",
          "textFormat": true,
          "border": "thin"
        },
        {
          "ref": "F6",
          "text": "",
          "border": "thin"
        },
        {
          "ref": "A7",
          "text": "征收项目",
          "bold": true,
          "fill": "DDDDDD",
          "align": "center",
          "border": "thin"
        },
        {
          "ref": "B7",
          "text": "",
          "bold": true,
          "fill": "DDDDDD",
          "align": "center",
          "border": "thin"
        },
        {
          "ref": "C7",
          "text": "征收品目",
          "bold": true,
          "fill": "DDDDDD",
          "align": "center",
          "border": "thin"
        },
        {
          "ref": "D7",
          "text": "",
          "bold": true,
          "fill": "DDDDDD",
          "align": "center",
          "border": "thin"
        },
        {
          "ref": "E7",
          "text": "实缴金额（元）",
          "bold": true,
          "fill": "DDDDDD",
          "align": "center",
          "border": "thin"
        },
        {
          "ref": "F7",
          "text": "",
          "bold": true,
          "fill": "DDDDDD",
          "align": "center",
          "border": "thin"
        },
        {
          "ref": "A8",
          "text": "",
          "textFormat": true,
          "border": "thin"
        },
        {
          "ref": "B8",
          "text": "",
          "border": "thin"
        },
        {
          "ref": "C8",
          "text": "",
          "textFormat": true,
          "border": "thin"
        },
        {
          "ref": "D8",
          "text": "",
          "border": "thin"
        },
        {
          "ref": "E8",
          "text": "",
          "textFormat": true,
          "align": "right",
          "border": "thin"
        },
        {
          "ref": "F8",
          "text": "",
          "border": "thin"
        },
        {
          "ref": "A9",
          "text": "",
          "textFormat": true,
          "border": "thin"
        },
        {
          "ref": "B9",
          "text": "",
          "border": "thin"
        },
        {
          "ref": "C9",
          "text": "",
          "textFormat": true,
          "border": "thin"
        },
        {
          "ref": "D9",
          "text": "",
          "border": "thin"
        },
        {
          "ref": "E9",
          "text": "",
          "textFormat": true,
          "align": "right",
          "border": "thin"
        },
        {
          "ref": "F9",
          "text": "",
          "border": "thin"
        },
        {
          "ref": "A10",
          "text": "",
          "textFormat": true,
          "border": "thin"
        },
        {
          "ref": "B10",
          "text": "",
          "border": "thin"
        },
        {
          "ref": "C10",
          "text": "",
          "textFormat": true,
          "border": "thin"
        },
        {
          "ref": "D10",
          "text": "",
          "border": "thin"
        },
        {
          "ref": "E10",
          "text": "",
          "textFormat": true,
          "align": "right",
          "border": "thin"
        },
        {
          "ref": "F10",
          "text": "",
          "border": "thin"
        },
        {
          "ref": "A11",
          "text": "",
          "textFormat": true,
          "border": "thin"
        },
        {
          "ref": "B11",
          "text": "",
          "border": "thin"
        },
        {
          "ref": "C11",
          "text": "",
          "textFormat": true,
          "border": "thin"
        },
        {
          "ref": "D11",
          "text": "",
          "border": "thin"
        },
        {
          "ref": "E11",
          "text": "",
          "textFormat": true,
          "align": "right",
          "border": "thin"
        },
        {
          "ref": "F11",
          "text": "",
          "border": "thin"
        },
        {
          "ref": "A12",
          "text": "金额合计（小写）",
          "bold": true,
          "border": "thin"
        },
        {
          "ref": "B12",
          "text": "",
          "textFormat": true,
          "border": "thin"
        },
        {
          "ref": "C12",
          "text": "",
          "border": "thin"
        },
        {
          "ref": "D12",
          "text": "",
          "border": "thin"
        },
        {
          "ref": "E12",
          "text": "",
          "border": "thin"
        },
        {
          "ref": "F12",
          "text": "",
          "border": "thin"
        },
        {
          "ref": "A13",
          "text": "金额合计（大写）",
          "bold": true,
          "border": "thin"
        },
        {
          "ref": "B13",
          "text": "",
          "textFormat": true,
          "border": "thin"
        },
        {
          "ref": "C13",
          "text": "",
          "border": "thin"
        },
        {
          "ref": "D13",
          "text": "",
          "border": "thin"
        },
        {
          "ref": "E13",
          "text": "",
          "border": "thin"
        },
        {
          "ref": "F13",
          "text": "",
          "border": "thin"
        },
        {
          "ref": "A15",
          "text": "本凭证由银行端缴款使用，请于缴款期限前到银行柜台或网上银行缴款。"
        }
      ]
    }
  ]
}
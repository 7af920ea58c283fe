{
  "sheets": [
    {
      "name": "缴款记录",
      "columns": [
        {
          "first": 0,
          "last": 11,
          "width": 4000,
          "textFormat": true
        }
      ],
      "rows": [
        {
          "row": 0,
          "height": 22
        }
      ],
      "cells": [
        {
          "ref": "A1",
          "text": "序号",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "B1",
          "text": "电子税票号码",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "C1",
          "text": "缴款金额",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "D1",
          "text": "所属期起",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "E1",
          "text": "所属期止",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "F1",
          "text": "缴款期限",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "G1",
          "text": "缴款日期",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "H1",
          "text": "缴款方式",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "I1",
          "text": "征收项目",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "J1",
          "text": "征收品目",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "K1",
          "text": "应征凭证序号",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "L1",
          "text": "明细序号",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        }
      ]
    }
  ]
}
{
  "sheets": [
    {
      "name": "职工参保信息",
      "columns": [
        {
          "first": 0,
          "last": 6,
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
          "text": "姓名",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "B1",
          "text": "性别",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "C1",
          "text": "证件类型",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "D1",
          "text": "证件号码",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "E1",
          "text": "出生日期",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "F1",
          "text": "国籍（地区）",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "G1",
          "text": "缴费状态",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        }
      ]
    }
  ]
}

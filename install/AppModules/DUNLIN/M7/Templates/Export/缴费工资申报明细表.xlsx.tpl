{
  "sheets": [
    {
      "name": "缴费工资申报明细",
      "columns": [
        {
          "first": 0,
          "last": 8,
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
          "text": "证件类型",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "C1",
          "text": "证件号码",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "D1",
          "text": "征收项目",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "E1",
          "text": "征收品目",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "F1",
          "text": "原缴费工资",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "G1",
          "text": "新缴费工资",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "H1",
          "text": "生效月份",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "I1",
          "text": "申报结果",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        }
      ]
    }
  ]
}

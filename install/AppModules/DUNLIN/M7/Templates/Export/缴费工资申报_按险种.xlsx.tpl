{
  "sheets": [
    {
      "name": "缴费工资申报",
      "columns": [
        {
          "first": 0,
          "last": 9,
          "width": 4500,
          "textFormat": true
        }
      ],
      "rows": [
        {
          "row": 0,
          "height": 24
        },
        {
          "row": 2,
          "height": 22
        }
      ],
      "cells": [
        {
          "ref": "A2",
          "text": "缴费人编码：",
          "bold": true
        },
        {
          "ref": "A3",
          "text": "证件类型",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "B3",
          "text": "证件号码",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "C3",
          "text": "姓名",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "D3",
          "text": "征收项目",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "E3",
          "text": "征收品目",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "F3",
          "text": "征收品目代码",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "G3",
          "text": "当前缴费工资",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "H3",
          "text": "新缴费工资",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "I3",
          "text": "生效月份",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        }
      ]
    }
  ]
}

{
  "sheets": [
    {
      "name": "预处理信息明细",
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
          "text": "序号",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "B1",
          "text": "姓名",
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
          "text": "缴费工资",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "F1",
          "text": "缴费基数",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "G1",
          "text": "费率",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "H1",
          "text": "应缴费额",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "I1",
          "text": "人员编号",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        }
      ]
    }
  ]
}

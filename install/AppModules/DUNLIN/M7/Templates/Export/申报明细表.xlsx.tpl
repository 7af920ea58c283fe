{
  "sheets": [
    {
      "name": "申报明细",
      "columns": [
        {
          "first": 0,
          "last": 19,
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
          "text": "缴费工资（元）",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "F1",
          "text": "缴费基数（元）",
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
          "text": "应缴费额（元）",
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
        },
        {
          "ref": "J1",
          "text": "征收项目",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "K1",
          "text": "征收品目",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "L1",
          "text": "征收子目",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "M1",
          "text": "费款所属期起",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "N1",
          "text": "费款所属期止",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "O1",
          "text": "数据来源",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "P1",
          "text": "缴费类型",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "Q1",
          "text": "主管税务机关",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "R1",
          "text": "社保经办机构",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "S1",
          "text": "单位编号",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        },
        {
          "ref": "T1",
          "text": "社保流水号",
          "bold": true,
          "border": "thin",
          "fill": "DDDDDD",
          "align": "center"
        }
      ]
    }
  ]
}
#!/usr/bin/env bash
# Makes the spreadsheet fixtures of the list import tests. entrants.xlsx is written the way Excel
# writes a workbook (shared strings, a rich-text cell, formulas with cached results, a merged
# area); gnumeric's ssconvert then saves it again as .xlsx and as Excel 97-2003 .xls, so the
# tests read files made by another program's writer. Run it again only to change the fixtures.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
python3 - <<'PY'
import zipfile
ct = '''<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>
<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>
<Override PartName="/xl/worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>
<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>
</Types>'''
rels = '''<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>'''
# The list is the workbook's first sheet, stored in the second sheet part.
wb = '''<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets><sheet name="名单" sheetId="1" r:id="rId7"/><sheet name="说明" sheetId="2" r:id="rId8"/></sheets>
</workbook>'''
wbrels = '''<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId8" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet2.xml"/>
<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>
</Relationships>'''
strings = ['姓名', '部门', '工号', '张三', '销售部', '李四', '研发部', '王五', '赵\n六', '市场部', '行政部', '这一页不是名单']
si = ''.join('<si><t xml:space="preserve">%s</t></si>' % s for s in strings)
# 王五 as rich text with a phonetic run that is not part of the name.
si = si.replace('<si><t xml:space="preserve">王五</t></si>',
                '<si><r><t>王</t></r><r><rPr><b/></rPr><t>五</t></r><rPh sb="0" eb="1"><t>wang</t></rPh></si>')
sst = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="%d" uniqueCount="%d">%s</sst>' % (len(strings), len(strings), si)
def s(ref, i): return '<c r="%s" t="s"><v>%d</v></c>' % (ref, i)
sheet = '''<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1">''' + s('A1', 0) + s('B1', 1) + s('C1', 2) + '''</row>
<row r="2">''' + s('A2', 3) + s('B2', 4) + '''<c r="C2"><v>1001</v></c></row>
<row r="3">''' + s('A3', 5) + s('B3', 6) + '''<c r="C3"><v>1002</v></c></row>
<row r="4">''' + s('A4', 7) + '''<c r="B4"/><c r="C4"><f>C3+1</f><v>1003</v></c></row>
<row r="6">''' + s('A6', 8) + s('B6', 9) + '''<c r="C6" t="str"><f>"A"&amp;"7"</f><v>A7</v></c></row>
<row r="7">''' + s('B7', 10) + '''<c r="C7"><v>13800138000</v></c></row>
</sheetData><mergeCells count="1"><mergeCell ref="B3:B4"/></mergeCells></worksheet>'''
other = '''<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1">''' + s('A1', 11) + '''</row></sheetData></worksheet>'''
with zipfile.ZipFile('entrants.xlsx', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('[Content_Types].xml', ct)
    z.writestr('_rels/.rels', rels)
    z.writestr('xl/workbook.xml', wb)
    z.writestr('xl/_rels/workbook.xml.rels', wbrels)
    z.writestr('xl/sharedStrings.xml', sst)
    z.writestr('xl/worksheets/sheet1.xml', other)
    z.writestr('xl/worksheets/sheet2.xml', sheet)
PY
ssconvert --export-type=Gnumeric_Excel:xlsx2 entrants.xlsx entrants-gnumeric.xlsx
ssconvert --export-type=Gnumeric_Excel:excel_biff8 entrants.xlsx entrants.xls

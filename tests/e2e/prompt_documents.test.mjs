// Prompt documents through the real bridge: a DOCX and an XLSX picked in the open dialog come back as one text,
// with both names, and a folder with a document's name is refused with the program's sentence.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { startDriver, startProgram, workDir } from "./webdriver.mjs";

const dialogAnswer = join(workDir, "dialog-answer.json");
let driver;
let page;

// Writes a ZIP package with Python's zipfile (Deflate entries, as office programs write them).
function writeZip(path, parts) {
  const script = "import json, sys, zipfile\n" +
    "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n" +
    "    for name, text in json.loads(sys.argv[2]).items(): z.writestr(name, text)\n";
  execFileSync("python3", ["-c", script, path, JSON.stringify(parts)]);
}

before(async () => {
  driver = await startDriver({ VELMORA_TEST_DIALOG_ANSWERS: dialogAnswer });
  page = await startProgram(driver);
});

after(async () => {
  await page?.close().catch(() => undefined);
  await driver?.stop();
});

test("a picked DOCX and XLSX give their text and names", async () => {
  const docx = join(workDir, "镜头脚本.docx");
  writeZip(docx, {
    "[Content_Types].xml": "<Types/>",
    "word/document.xml": '<w:document xmlns:w="w"><w:body><w:p><w:r><w:t>第一镜：海边</w:t></w:r></w:p>' +
      "<w:p><w:r><w:t>Sun &amp; sand</w:t><w:tab/><w:t>wide</w:t></w:r></w:p></w:body></w:document>",
  });
  const xlsx = join(workDir, "Shots.xlsx");
  writeZip(xlsx, {
    "xl/workbook.xml": '<workbook xmlns:r="r"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>',
    "xl/_rels/workbook.xml.rels": '<Relationships><Relationship Id="rId1" Type="x/worksheet" ' +
      'Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="x/sharedStrings" Target="sharedStrings.xml"/>' +
      "</Relationships>",
    "xl/sharedStrings.xml": "<sst><si><t>镜头</t></si></sst>",
    "xl/worksheets/sheet1.xml": '<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c>' +
      '<c r="C1"><v>2.5</v></c></row><row r="2"><c r="B2" t="b"><v>1</v></c></row></sheetData></worksheet>',
  });
  writeFileSync(dialogAnswer, JSON.stringify([docx, xlsx]));
  const picked = await page.invoke("plugin:dialog|open", {
    multiple: true, filters: [{ name: "提示词文档", extensions: ["txt", "docx", "pdf", "xls", "xlsx", "xlsm", "xlsb"] }],
  });
  assert.deepEqual(picked.resolved, [docx, xlsx]);
  const answer = await page.invoke("read_prompt_documents", { paths: picked.resolved });
  assert.deepEqual(answer.resolved, {
    text: "第一镜：海边\nSun & sand\twide\n\n镜头\t\t2.5\ntrue",
    fileNames: ["镜头脚本.docx", "Shots.xlsx"],
    truncated: false,
  });
});

test("a folder named like a document is refused with the program's sentence", async () => {
  const folder = join(workDir, "notes.txt");
  mkdirSync(folder, { recursive: true });
  assert.deepEqual(await page.invoke("read_prompt_documents", { paths: [folder] }), {
    rejected: `${folder} 不是有效文件。`, kind: "string", isError: false,
  });
});

// The window keeps drawing while the program reads a prompt document: a 250-page PDF of plain text (about 20 MB,
// the largest the reader takes) is read through the real bridge while the page counts its frames, and the longest
// gap between two frames is reported beside the read's own time. A gap over 100 ms is a frozen window. A second,
// idle measurement of the same length gives the machine's own floor. Three rounds; the medians are reported.
// Run through bench/document_frames/run.sh; it is no part of the tests.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { startDriver, startProgram, workDir } from "../../tests/e2e/webdriver.mjs";

const PAGES = 250;
const ROUNDS = Number(process.env.VELMORA_BENCH_ROUNDS ?? 3);
const LINE = "The quick brown fox jumps over the lazy dog while the prompt keeps its words 0123456789";

let driver;
let page;

// A PDF with one uncompressed content stream of many shown lines per page, and a cross-reference table.
function textPdf(pageCount, linesPerPage) {
  const objects = [];
  const add = (body) => objects.push(body) ;
  add("<< /Type /Catalog /Pages 2 0 R >>");
  add(""); // the page tree, written once the page objects are numbered
  add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const kids = [];
  for (let index = 0; index < pageCount; index++) {
    let text = `BT /F1 9 Tf 20 800 Td (page ${index + 1}) Tj`;
    for (let line = 0; line < linesPerPage; line++) text += ` 0 -0.8 Td (${LINE}) Tj`;
    text += " ET";
    add(`<< /Length ${Buffer.byteLength(text)} >>\nstream\n${text}\nendstream`);
    const contents = objects.length;
    add(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> /Contents ${contents} 0 R >>`);
    kids.push(`${objects.length} 0 R`);
  }
  objects[1] = `<< /Type /Pages /Kids [${kids.join(" ")}] /Count ${pageCount} >>`;
  let out = "%PDF-1.4\n";
  const offsets = [];
  objects.forEach((body, index) => {
    offsets.push(Buffer.byteLength(out));
    out += `${index + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = Buffer.byteLength(out);
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) out += `${String(offset).padStart(10, "0")} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return out;
}

// Runs in the page: counts frames from now until `work` (a bridge call, or a wait of `idleMs`) ends and answers
// the longest gap between two frames, the frame count and the work's time, in ms.
function framesDuring(command, args, idleMs) {
  return page.executeAsync(
    `const [command, args, idleMs, done] = arguments;
     const begin = performance.now();
     let last = begin, longest = 0, frames = 0, running = true;
     const frame = (now) => {
       longest = Math.max(longest, now - last);
       last = now;
       frames += 1;
       if (running) requestAnimationFrame(frame);
     };
     requestAnimationFrame(frame);
     const work = command ? window.__velmora.invoke(command, args) : new Promise((resolve) => setTimeout(resolve, idleMs));
     work.then(
       (answer) => finish(answer && typeof answer.text === "string" ? answer.text.length : 0),
       (error) => finish(-1, String(error)));
     function finish(characters, error) {
       const took = performance.now() - begin;
       running = false;
       // The frame after the answer closes the last gap.
       requestAnimationFrame((now) => {
         longest = Math.max(longest, now - last);
         done({ longest, frames, took, characters, error });
       });
     }`,
    [command, args, idleMs],
  );
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

before(async () => {
  driver = await startDriver({});
  page = await startProgram(driver);
});

after(async () => {
  await page?.close().catch(() => undefined);
  await driver?.stop();
});

test("the longest frame while a 250-page PDF is read", async () => {
  const path = join(workDir, "250-pages.pdf");
  writeFileSync(path, textPdf(PAGES, 900));
  const reads = [];
  const idles = [];
  for (let round = 0; round < ROUNDS; round++) {
    const read = await framesDuring("read_prompt_documents", { paths: [path] }, 0);
    if (read.error || read.characters <= 0) throw new Error(`the PDF was not read: ${read.error ?? "no text"}`);
    const idle = await framesDuring("", {}, read.took);
    console.log(`round ${round + 1}: read ${read.took.toFixed(0)} ms (${read.characters} characters), longest frame ` +
      `${read.longest.toFixed(1)} ms over ${read.frames} frames; idle longest ${idle.longest.toFixed(1)} ms over ${idle.frames} frames`);
    reads.push(read);
    idles.push(idle);
  }
  console.log(`median: read ${median(reads.map((r) => r.took)).toFixed(0)} ms, longest frame while reading ` +
    `${median(reads.map((r) => r.longest)).toFixed(1)} ms (target at most 100 ms), idle ${median(idles.map((r) => r.longest)).toFixed(1)} ms`);
});

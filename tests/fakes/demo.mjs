#!/usr/bin/env node
// The demo that `scripts/run` starts beside the program: the fake platform with its managed channel ("默认")
// relaying to the fake model services, which answer every video task with a short H.264 + AAC clip and every
// image request with a PNG, both made here at start from GStreamer's test sources. A new user signs in as the
// demo account and makes a video and an image with no key of their own.
//   node tests/fakes/demo.mjs --services build/dev/velmora_fake_model_services --port 47613 \
//     --user demo:demo-password [--points N] [--state-file PATH]
// The first line of standard output is {"url": "<platform address>", "services": "<model services address>"}.
import { execFile, spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath, pathToFileURL } from "node:url";
import { promisify } from "node:util";
import { startFakePlatform, userOption } from "./platform/server.mjs";

const here = fileURLToPath(new URL(".", import.meta.url));
export const demoCatalogue = () => JSON.parse(readFileSync(join(here, "platform", "demo_catalogue.json"), "utf8"));

const run = promisify(execFile);
const gst = (pipeline) => run("gst-launch-1.0", ["-q", "-e", ...pipeline.split(" ")], { timeout: 60000 });

// Four seconds of colour bars with a tone (the file a finished video task serves), and a square picture.
export async function makeDemoMedia(folder) {
  const video = join(folder, "demo.mp4");
  const image = join(folder, "demo.png");
  await gst(
    "videotestsrc num-buffers=100 pattern=smpte ! video/x-raw,width=640,height=360,framerate=25/1 ! videoconvert " +
      "! x264enc speed-preset=ultrafast ! video/x-h264,profile=baseline ! h264parse ! queue " +
      `! mp4mux name=mux faststart=true ! filesink location=${video} ` +
      "audiotestsrc num-buffers=172 samplesperbuffer=1024 ! audio/x-raw,rate=44100 ! audioconvert ! avenc_aac " +
      "! aacparse ! queue ! mux.",
  );
  await gst(
    "videotestsrc num-buffers=1 pattern=pinwheel ! video/x-raw,width=1024,height=1024 ! videoconvert ! pngenc " +
      `! filesink location=${image}`,
  );
  return { video, image };
}

async function startModelServices(binary, key, media) {
  const child = spawn(binary, ["--key", key, "--video", media.video, "--image", media.image], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const exited = new Promise((_, reject) => child.once("exit", (code) => reject(new Error(`the fake model services ended (${code})`))));
  const firstLine = (async () => {
    for await (const line of createInterface({ input: child.stdout })) return line;
    return exited;
  })();
  const timeout = new Promise((_, reject) => setTimeout(() => reject(new Error("the fake model services did not start")), 20000).unref());
  try {
    const { url } = JSON.parse(await Promise.race([firstLine, exited, timeout]));
    return { url, stop: () => child.kill("SIGTERM") };
  } catch (error) {
    child.kill("SIGTERM");
    throw error;
  }
}

// `users` as the platform fake takes them; answers {platform, services, close()}.
export async function startDemo({ servicesBinary, port = 0, users = [], stateFile, log }) {
  const folder = mkdtempSync(join(tmpdir(), "velmora-demo-media-"));
  const removeMedia = () => rmSync(folder, { recursive: true, force: true });
  let services;
  try {
    const media = await makeDemoMedia(folder);
    // The relay's key lives for this run only: nothing outside the two fakes ever needs it.
    const key = randomBytes(16).toString("hex");
    services = await startModelServices(servicesBinary, key, media);
    const platform = await startFakePlatform({
      port,
      users,
      stateFile,
      log,
      catalogue: demoCatalogue(),
      modelRelay: { url: services.url, key },
    });
    return {
      platform,
      services,
      async close() {
        await platform.close();
        services.stop();
        removeMedia();
      },
    };
  } catch (error) {
    services?.stop();
    removeMedia();
    throw error;
  }
}

function parseArguments(argv) {
  const options = { users: [], points: 0 };
  for (let i = 0; i < argv.length; i += 2) {
    const [name, value] = [argv[i], argv[i + 1]];
    if (name === "--services") options.servicesBinary = value;
    else if (name === "--port") options.port = Number(value);
    else if (name === "--state-file") options.stateFile = value;
    else if (name === "--points") options.points = Number(value);
    else if (name === "--user") options.users.push(userOption(value));
    else throw new Error(`unknown option ${name}`);
  }
  if (!options.servicesBinary) throw new Error("--services names the fake model services program");
  for (const user of options.users) user.points = options.points;
  return options;
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? "").href) {
  const demo = await startDemo({ ...parseArguments(process.argv.slice(2)), log: (line) => console.error(line) });
  console.log(JSON.stringify({ url: demo.platform.url, services: demo.services.url }));
  const stop = () => demo.close().then(() => process.exit(0));
  process.on("SIGTERM", stop);
  process.on("SIGINT", stop);
}

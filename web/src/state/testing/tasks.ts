// Video task records for page tests.
import type { VideoTask } from "../../bridge/workRecords";
import { defaultDraftParameters } from "../draft";

export function testTask(id: string, fields: Partial<VideoTask> = {}): VideoTask {
  return {
    id,
    remoteId: null,
    title: `作品 ${id}`,
    prompt: "",
    mode: "t2v",
    status: "queued",
    progress: 0,
    createdAt: "2025-01-01T00:00:00.000Z",
    updatedAt: "2025-01-01T00:00:00.000Z",
    model: "seedance-2.0-fast-multi",
    apiServiceId: null,
    apiBaseUrl: null,
    apiProtocol: null,
    outputPath: null,
    outputUrl: null,
    thumbnailPath: null,
    error: null,
    costAmount: null,
    costCurrency: null,
    costQuota: null,
    costSource: null,
    favorite: false,
    tags: [],
    parameters: defaultDraftParameters(),
    references: [],
    ...fields,
  };
}

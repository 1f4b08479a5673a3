// The protocols a single model of the kind may be given, as the options of a select.

import type { ServiceKind } from "../../../bridge/settingsRecords";
import { modelProtocolOptions } from "./providers";

export function ProtocolOptions({ kind }: { kind: ServiceKind }) {
  return (
    <>
      {modelProtocolOptions(kind).map((option) => (
        <option key={option.value} value={option.value} title={option.hint}>
          {option.label}
        </option>
      ))}
    </>
  );
}

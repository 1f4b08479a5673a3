// A model selector over a feature's pool: the records the settings offer, the pool's default first in mind.

import { useApp } from "../../../../state/AppProvider";
import { featureRecords } from "../../../../state/settings/pools";
import type { ReverseFeature } from "./flowContext";

export function ModelPicker(props: { feature: ReverseFeature; label: string; value: string | undefined; disabled: boolean; onChange(recordId: string): void }) {
  const { settings } = useApp();
  const records = featureRecords(settings, props.feature);
  return (
    <label className="vl-reverse__model">
      <span>{props.label}</span>
      <select aria-label={props.label} value={props.value ?? ""} disabled={props.disabled} onChange={(event) => props.onChange(event.target.value)}>
        <option value="">默认模型</option>
        {records.map((record) => (
          <option key={record.id} value={record.id}>
            {record.name || record.modelId}
          </option>
        ))}
      </select>
    </label>
  );
}

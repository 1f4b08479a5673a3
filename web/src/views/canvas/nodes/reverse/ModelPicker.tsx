// A model selector over a feature's pool: the records the settings offer, the pool's default first in mind.

import { useApp } from "../../../../state/AppProvider";
import { featureRecords } from "../../../../state/settings/pools";
import { LabelledSelect } from "../LabelledSelect";
import type { ReverseFeature } from "./flowContext";

export function ModelPicker(props: { feature: ReverseFeature; label: string; value: string | undefined; disabled: boolean; onChange(recordId: string): void }) {
  const { settings } = useApp();
  const records = featureRecords(settings, props.feature);
  return (
    <LabelledSelect
      className="vl-reverse__model"
      label={props.label}
      value={props.value ?? ""}
      options={[["", "默认模型"], ...records.map((record) => [record.id, record.name || record.modelId] as const)]}
      disabled={props.disabled}
      onChange={props.onChange}
    />
  );
}

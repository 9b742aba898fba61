import { FolderIcon, SlidersIcon, TargetIcon } from './Icons.jsx';
import RuleNumberField from './RuleNumberField.jsx';
import { DEFAULT_MAX_HEIGHT, DEFAULT_MAX_WIDTH, digitsOrDefault, parseTargetKb } from '../lib/settingsRules.js';

const MODES = [
  { smart: true, title: '智能压缩', desc: '压缩到指定大小', Icon: TargetIcon },
  { smart: false, title: '手动压缩', desc: '按质量等级压缩', Icon: SlidersIcon },
];

const LEVELS = [
  ['best', '最佳 (95%)'],
  ['high', '高 (85%)'],
  ['medium', '中 (70%)'],
  ['low', '低 (50%)'],
];

const FORMATS = [
  ['JPG', 'jpg'],
  ['PNG', 'png'],
  ['原格式', 'origin'],
];

function Section({ title, children }) {
  return (
    <div className="section">
      <h4>{title}</h4>
      {children}
    </div>
  );
}

function LabelledField({ label, children }) {
  return (
    <div className="row">
      <div className="label-input-group">
        <label>{label}</label>
        {children}
      </div>
    </div>
  );
}

const widthRule = (text) => digitsOrDefault(text, DEFAULT_MAX_WIDTH);
const heightRule = (text) => digitsOrDefault(text, DEFAULT_MAX_HEIGHT);

export default function SettingsPanel({ settings, update, onChooseFolder }) {
  const { smartMode, targetKb, qualityLevel, limitSize, maxWidthText, maxHeightText, outputFormat } = settings;
  const set = (field) => (value) => update({ [field]: value });
  return (
    <section className="main-panel">
      <h3 className="panel-title">压缩参数</h3>

      <Section title="压缩模式">
        <div className="mode-selector">
          {MODES.map(({ smart, title, desc, Icon }) => (
            <button
              key={title}
              type="button"
              className={`mode-btn${smartMode === smart ? ' active' : ''}`}
              onClick={() => update({ smartMode: smart })}
            >
              <Icon size={24} className="mode-icon" />
              <span className="mode-title">{title}</span>
              <span className="mode-desc">{desc}</span>
            </button>
          ))}
        </div>
      </Section>

      {smartMode ? (
        <Section title="智能压缩设置">
          <LabelledField label="目标文件大小：">
            <div className="unit-input-container">
              <RuleNumberField value={targetKb} rule={parseTargetKb} onValue={set('targetKb')} />
              <span className="badge">KB</span>
            </div>
          </LabelledField>
        </Section>
      ) : (
        <Section title="手动压缩设置">
          <LabelledField label="图片质量：">
            <select className="select" value={qualityLevel} onChange={(event) => update({ qualityLevel: event.target.value })}>
              {LEVELS.map(([value, label]) => (
                <option key={value} value={value}>
                  {label}
                </option>
              ))}
            </select>
          </LabelledField>
        </Section>
      )}

      <Section title="尺寸限制">
        <div className="checkbox-row">
          <input
            id="limitPixel"
            type="checkbox"
            checked={limitSize}
            onChange={(event) => update({ limitSize: event.target.checked })}
          />
          <label htmlFor="limitPixel">限制最大尺寸</label>
        </div>
        {limitSize && (
          <div className="size-limits">
            <LabelledField label="最大宽度：">
              <RuleNumberField value={maxWidthText} rule={widthRule} onValue={set('maxWidthText')} />
            </LabelledField>
            <LabelledField label="最大高度：">
              <RuleNumberField value={maxHeightText} rule={heightRule} onValue={set('maxHeightText')} />
            </LabelledField>
          </div>
        )}
      </Section>

      <Section title="输出格式">
        <div className="format-selector">
          {FORMATS.map(([label, value]) => (
            <button
              key={value}
              type="button"
              className={`format-btn${outputFormat === value ? ' active' : ''}`}
              onClick={() => update({ outputFormat: value })}
            >
              {label}
            </button>
          ))}
        </div>
      </Section>

      <Section title="输出位置">
        <div className="row">
          <button type="button" className="btn" onClick={onChooseFolder}>
            <FolderIcon size={16} /> 设置输出文件夹
          </button>
        </div>
        <div className="row">
          <input className="input" readOnly value={settings.outputFolder || '默认保存到 ~/Kelvadra'} />
        </div>
      </Section>

      <Section title="文件名后缀">
        <div className="row">
          <input
            className="input"
            type="text"
            placeholder="例如：_Kelvadra"
            value={settings.fileSuffix}
            onChange={(event) => update({ fileSuffix: event.target.value })}
          />
        </div>
      </Section>
    </section>
  );
}
